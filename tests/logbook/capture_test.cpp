// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The capture sink under the receive pane: what reaches the save file and
// the printer streams, and a failed write noted without stopping the
// display. The operator's side (switches, messages) is in the station
// tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dos/console.h"
#include "logbook/capture.h"
#include "machine/text_screen.h"
#include "screen/panes.h"

namespace {

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clrscr();
    screen_state = {};
    capture_install();
  }
  void TearDown() override {
    capture_state = {};
    rx_set_sink(nullptr);
  }
  static std::string contents(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    char buf[256] = {};
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    return std::string(buf, n);
  }
};

TEST_F(CaptureTest, EachSwitchedOnStreamGetsEveryCharacterAndTextIsDueWithinASecond) {
  std::FILE* save = std::tmpfile();
  std::FILE* printer = std::tmpfile();
  save_fp = save, print_fp = printer;
  EXPECT_EQ(capture_ms_to_flush(), -1) << "nothing held, no flush to wake for";
  rx_puts("off\n");  // both switches off: nothing goes anywhere
  save_on = 1;
  rx_puts("a\tb\r\n");
  print_on = 1;
  rx_putc('c');
  const long due = capture_ms_to_flush();
  EXPECT_GE(due, 0);
  EXPECT_LE(due, 1001);
  capture_flush();  // what a key's action does before it acts
  EXPECT_EQ(contents(save), "a\tb\r\nc");
  EXPECT_EQ(contents(printer), "c");
  std::fclose(save);
  std::fclose(printer);
}

TEST_F(CaptureTest, AFailedWriteIsNotedAndTheDisplayGoesOn) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::setvbuf(full, nullptr, _IONBF, 0);
  save_fp = full, save_on = 1;
  rx_putc('b');
  EXPECT_EQ(machine::cell_at(17, 1).ch, 'b') << "a failing file never stops the display";
  capture_flush();
  EXPECT_EQ(capture_ms_to_flush(), 0) << "the failure is due to be reported at once";
  std::fclose(full);
}

}  // namespace
