// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Line input and the help box, fed real key bytes through a pseudo-terminal
// that the console takes as its terminal.
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "screen/box.h"
#include "screen/help.h"
#include "screen_fixture.h"

namespace {

class KeyedScreen : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    char name[128];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    setenv("VESKA_TTY", name, 1);
    setenv("TERM", "xterm-256color", 1);
    drain_ = std::thread([this] { drain(); });
    console_start();
  }
  void TearDown() override {
    console_stop();
    stop_ = true;
    drain_.join();
    unsetenv("VESKA_TTY");
    close(slave_);
    close(master_);
  }
  // Keys as the terminal sends them.
  void type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

 private:
  // The renderer draws into the terminal; its output is read and dropped.
  void drain() {
    char buf[4096];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0 && read(master_, buf, sizeof buf) <= 0) break;
    }
  }
  int master_ = -1, slave_ = -1;
  std::atomic<bool> stop_{false};
  std::thread drain_;
};

using GetField = KeyedScreen;

struct FieldCase {
  const char* what;
  std::string keys;
  int max, start;
  int result;
  std::string buf;  // the buffer from index 0, up to its first NUL
  std::string screen;  // columns 20.. of row 6
};

class GetFieldCases : public KeyedScreen, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(GetFieldCases, EditsTheBufferAndTheEcho) {
  const FieldCase& c = GetParam();
  char buf[16];
  std::memset(buf, 'q', sizeof buf);
  buf[0] = '>';
  text_attr = ATTR_LABEL;
  gotoxy(20, 6);
  type(c.keys);
  EXPECT_EQ(get_field(buf, c.max, c.start), c.result) << c.what;
  buf[c.max] = '\0';
  EXPECT_EQ(std::string(buf), c.buf) << c.what;
  EXPECT_EQ(text(20, 6, static_cast<int>(c.screen.size())), c.screen) << c.what;
  if (!c.screen.empty() && c.screen[0] != ' ') {
    EXPECT_EQ(attr(20, 6), ATTR_LABEL);
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, GetFieldCases,
                         ::testing::Values(FieldCase{"upper case", "ab\r", 10, 0, 2, "AB", "AB "},
                                           FieldCase{"three, two backspaces", "xyz\x7f\x7f\r", 10, 0, 1, "X", "X  "},
                                           FieldCase{"backspace first does nothing",
                                                     "\x7f"
                                                     "k\r",
                                                     10, 0, 1, "K", "K "},
                                           FieldCase{"full field ends by itself", "abc", 2, 0, 2, "AB", "AB "},
                                           FieldCase{"enter first clears from start", "\r", 10, 1, 1, ">", " "},
                                           FieldCase{"start keeps the prefix from backspace",
                                                     "\x7f\x7f"
                                                     "a\r",
                                                     10, 1, 2, ">A", "A "},
                                           FieldCase{"escape after typing", "ab\x1b", 10, 0, -1, "", "AB"},
                                           FieldCase{"escape clears buf[0] whatever start is", "\x1b", 10, 1, -1, "",
                                                     " "},
                                           FieldCase{"control keys ignored", "\t\n\x01q\r", 10, 0, 1, "Q", "Q "},
                                           FieldCase{"function and cursor keys taken whole",
                                                     "\x1bOP\x1b[A\x1b[15;2~z\r", 10, 0, 1, "Z", "Z "}));

using Help = KeyedScreen;

TEST_F(Help, PagesSwitchAndTheBoxRestoresThePane) {
  for (int row = 4; row <= 18; ++row) {
    gotoxy(2, row);
    vid_puts("under the help box, under the help box, under the help box");
  }
  // F1's box: Shift page, then the plain page, then Escape closes.
  type("3");
  type("1");
  type("2");
  type("1");
  type("\x1bOQ");  // a function key closes it too, consumed whole
  show_help();
  // After the Ctrl page's long lines, the plain page shows no remains.
  EXPECT_EQ(text(2, 5, 35), "under the help box, under the help ");
  EXPECT_EQ(attr(5, 5), ATTR_NORMAL);
  EXPECT_FALSE(kbhit()) << "nothing of the function key is left";
}

TEST_F(Help, PlainPageAsDrawn) {
  // A key that is no page key ends the help; stop it on the page first by
  // reading the screen from a page routine directly.
  box_open(5, 5, 16, 39);
  type("2");
  EXPECT_EQ(help_ctl_fk(), '2');
  type("5");
  EXPECT_EQ(help_fk(), '5');
  const char* const rows[] = {
      "╔═════════════════════════════════╗", "║            HELP FK              ║",
      "║       HELP -F1  F2- MODE        ║", "║         CQ -F3  F4- QRZ         ║",
      "║        LOG -F5  F6- CALL        ║", "║       FREQ -F7  F8- RCVE        ║",
      "║        CMD -F9 F10- XMIT        ║", "║                                 ║",
      "║        1 FK 2 CTL 3 SHIFT 4 ALT ║", "║        Press 1-4 for a Page,    ║",
      "║        ESC to Exit              ║", "╚═════════════════════════════════╝",
  };
  for (int i = 0; i < 12; ++i) {
    // The inside of the frame (columns 6-38), between the 3-byte bars.
    const std::string row = rows[i];
    const std::string middle = row.substr(3, row.size() - 6);
    if (i == 0 || i == 11) {
      EXPECT_EQ(ch(5, 5 + i), i == 0 ? 201 : 200);
      EXPECT_EQ(ch(20, 5 + i), 205);
      continue;
    }
    EXPECT_EQ(text(6, 5 + i, 33), middle) << "row " << 5 + i;
    EXPECT_EQ(ch(5, 5 + i), 186);
    EXPECT_EQ(ch(39, 5 + i), 186);
  }
  EXPECT_EQ(attr(13, 6), ATTR_LABEL);
  box_close();
}

TEST_F(Help, EveryPageNamesThePagesAndTheWayOut) {
  box_open(5, 5, 16, 39);
  for (int (*page)() : {help_fk, help_ctl_fk, help_shift_fk, help_alt_fk}) {
    type("x");
    EXPECT_EQ(page(), 'x');
    EXPECT_EQ(text(6, 12, 33), std::string(33, ' '));
    EXPECT_EQ(text(13, 13, 26), " 1 FK 2 CTL 3 SHIFT 4 ALT ");
    EXPECT_EQ(text(13, 14, 26), " Press 1-4 for a Page,    ");
    EXPECT_EQ(text(13, 15, 26), " ESC to Exit              ");
  }
  type("x");
  help_shift_fk();
  EXPECT_EQ(text(13, 10, 21), " REVIEW -F7  F8- RCVE");
  box_close();
}

// The Ctrl page shows the labels of the operator's messages in the places
// of the keys; without them it shows the keys that have names of their own.
TEST_F(Help, TheCtrlPageShowsTheMessagesLabels) {
  box_open(5, 5, 16, 39);
  type("x");
  help_ctl_fk();
  EXPECT_EQ(text(13, 7, 23), "     -F1  F2-CLEAR XOFF");
  EXPECT_EQ(text(13, 8, 18), "     -F3  F4-     ");
  EXPECT_EQ(text(13, 11, 18), "     -F9 F10-     ");
  set_ctrl_help_label(1, "CQ TEST");
  set_ctrl_help_label(2, "NOT THIS");
  set_ctrl_help_label(4, "EXCHANGE");
  set_ctrl_help_label(9, "TOO LONG A LABEL");
  set_ctrl_help_label(10, "73");
  type("x");
  help_ctl_fk();
  EXPECT_EQ(text(9, 7, 27), " CQ TEST -F1  F2-CLEAR XOFF");
  EXPECT_EQ(text(9, 8, 26), "         -F3  F4- EXCHANGE");
  EXPECT_EQ(text(9, 11, 26), "TOO LONG -F9 F10- 73      ");
  for (int n : {1, 4, 9, 10}) set_ctrl_help_label(n, "");
  box_close();
}

TEST_F(Help, AnyOtherKeyCloses) {
  for (const char* key : {"\x1b", "x", "\r", "5", "\x1b[21~"}) {
    gotoxy(5, 5);
    vid_puts("marker");
    type(key);
    show_help();
    EXPECT_EQ(text(5, 5, 6), "marker") << "key " << key + 1;
    EXPECT_FALSE(kbhit());
  }
}

}  // namespace
