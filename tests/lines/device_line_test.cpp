// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The device-file line on a pseudo-terminal.
#include "lines/device_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "harness/terminal.h"

namespace {

// The test plays the device on the master side, while path names the side that DeviceLine opens.
// The master is non-blocking, so a read with nothing there returns at once instead of hanging the
// test.
struct Pty {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  std::string path;
  Pty() {
    EXPECT_GE(master, 0);
    grantpt(master);
    // The other side cannot be opened until the master has unlocked it.
    unlockpt(master);
    path = ptsname(master);
  }
  ~Pty() {
    // A test that hangs up early closes the master itself and sets it to -1, which is skipped
    // here.
    if (master >= 0) ::close(master);
  }
};

TEST(DeviceLineTest, ReadsInBlocksAndWritesWhenReady) {
  Pty pty;
  lines::DeviceLine line(pty.path);
  std::string error;
  ASSERT_TRUE(line.open(error)) << error;
  EXPECT_EQ(line.modem_inputs(), lines::kModemCts | lines::kModemDsr | lines::kModemDcd)
      << "a pseudo-terminal has no modem lines and reads as ready";

  // More than one read block, so that a single on_ready() leaves a rest behind: the count below
  // has to be exactly kReadBlock, not 3000.
  std::string flood(3000, 'r');
  ASSERT_EQ(::write(pty.master, flood.data(), flood.size()), 3000);
  pollfd p{line.poll_fd(), line.poll_events(), 0};
  ASSERT_EQ(::poll(&p, 1, 1000), 1);
  line.on_ready(p.revents);
  EXPECT_TRUE(line.has_input());
  EXPECT_EQ(line.poll_events() & POLLIN, 0) << "the block is handed on before the next read";
  size_t got = 0;
  while (line.take_byte() >= 0) ++got;
  EXPECT_EQ(got, lines::DeviceLine::kReadBlock);

  for (char c : std::string("TX")) line.write_byte(static_cast<uint8_t>(c));
  // Bytes written are queued, and the line asks for POLLOUT while they wait. on_ready(POLLOUT)
  // then sends them.
  EXPECT_NE(line.poll_events() & POLLOUT, 0);
  line.on_ready(POLLOUT);
  char buf[8];
  // A moment for the bytes to cross to the master, whose read does not wait.
  usleep(10000);
  EXPECT_EQ(::read(pty.master, buf, sizeof buf), 2);
  line.close();
}

TEST(DeviceLineTest, AHangUpIsNotPolledAgainAndAgain) {
  // Behind a stable name the device may come back; a pseudo-terminal named
  // by its number never does (the number goes to the next one made).
  struct Case {
    const char* what;
    bool through_link;
    bool looks_again;
  };
  const Case cases[] = {{"symlink", true, true}, {"pty named directly", false, false}};
  for (const Case& c : cases) {
    Pty pty;
    harness::TempDir dir;
    const std::string link = dir.file("ttyUSB0");
    ASSERT_EQ(::symlink(pty.path.c_str(), link.c_str()), 0);
    lines::DeviceLine line(c.through_link ? link : pty.path);
    std::string error;
    ASSERT_TRUE(line.open(error)) << error;
    EXPECT_TRUE(line.line_up());
    ::close(pty.master);
    // Otherwise the destructor would close the same number again, which may belong to another
    // descriptor by then.
    pty.master = -1;
    pollfd p{line.poll_fd(), line.poll_events(), 0};
    ASSERT_EQ(::poll(&p, 1, 1000), 1);
    line.on_ready(p.revents);
    EXPECT_EQ(line.poll_events(), 0) << c.what;
    EXPECT_FALSE(line.line_up()) << c.what;
    EXPECT_FALSE(line.can_write()) << c.what;
    EXPECT_EQ(line.fault(), (c.through_link ? link : pty.path) + ": hung up") << c.what;
    // A deadline other than the farthest time point means that the line will try the path again.
    EXPECT_EQ(line.deadline() != host::Clock::time_point::max(), c.looks_again) << c.what;
  }
}

TEST(DeviceLineTest, OpenReportsTheSystemsReason) {
  lines::DeviceLine line("/nonexistent/ttyS9");
  std::string error;
  EXPECT_FALSE(line.open(error));
  EXPECT_EQ(error, "/nonexistent/ttyS9: No such file or directory");
}

}  // namespace
