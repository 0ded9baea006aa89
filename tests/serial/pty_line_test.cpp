// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The driver on a pseudo-terminal: a real device file behind the UART.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "harness/terminal.h"
#include "serial/com.h"

namespace {

using Clock = std::chrono::steady_clock;

class PtyLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VESKA_COM1", device.path().c_str(), 1);
    ASSERT_EQ(com_open(1, 96, 0, 3, 0, 4096, 256), 1);
  }
  void TearDown() override { com_close(1); }

  // The program idling between passes, until `done` or a time-out.
  template <typename Done>
  bool halt_until(Done done) {
    for (auto end = Clock::now() + std::chrono::seconds(5); Clock::now() < end;) {
      if (done()) return true;
      cpu_halt(5);
    }
    return done();
  }

  harness::PtyDevice device;
};

TEST_F(PtyLineTest, SlaveIsRaw1200Baud8N1) {
  int slave = ::open(device.path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios t{};
  ASSERT_EQ(::tcgetattr(slave, &t), 0);
  ::close(slave);
  EXPECT_EQ(cfgetospeed(&t), B1200);
  EXPECT_EQ(cfgetispeed(&t), B1200);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
}

TEST_F(PtyLineTest, BytesTravelBothWaysInOrderAndCloseHangsUp) {
  const std::string out = "MYCALL QX0TST\r\x03K\r\xff";
  for (unsigned char c : out) ASSERT_EQ(com_putc(1, c), 0);
  EXPECT_TRUE(halt_until([&] { return device.received() == out; })) << device.received();

  const std::string in("cmd:\r\n\x13\x00\xfe", 9);
  device.write(in);
  std::string got;
  EXPECT_TRUE(halt_until([&] {
    for (int b; (b = com_getc(1)) >= 0;) got.push_back(static_cast<char>(b));
    return got.size() >= in.size();
  }));
  EXPECT_EQ(got, in);

  ASSERT_EQ(com_close(1), 0);
  EXPECT_TRUE(device.wait_hangup());
}

// A flood through the pseudo-terminal while the program drains one byte
// per pass: the bytes wait on the line, none is lost from the ring.
TEST_F(PtyLineTest, FloodIsNotLostWhileTheLoopDrainsOneBytePerPass) {
  const size_t total = 200000;
  std::string flood(total, ' ');
  for (size_t i = 0; i < total; ++i) flood[i] = static_cast<char>('!' + (i * 7 + i / 97) % 90);
  size_t written = 0, received = 0;
  bool in_order = true;
  auto end = Clock::now() + std::chrono::seconds(20);
  while (received < total && Clock::now() < end) {
    if (written < total) {
      ssize_t n = ::write(device.master_fd(), flood.data() + written, std::min<size_t>(4096, total - written));
      if (n > 0) written += static_cast<size_t>(n);
    }
    pc_safe_point();  // the main loop's key test
    if (com_rx_count(1) > 0) {
      int b = com_getc(1);
      if (b != static_cast<unsigned char>(flood[received])) in_order = false;
      ++received;
    } else {
      cpu_halt(1);
    }
  }
  EXPECT_EQ(received, total);
  EXPECT_TRUE(in_order);
  EXPECT_EQ(com_rx_count(1), 0);
}

}  // namespace
