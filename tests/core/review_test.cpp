// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
//
// The review of TEXT IN (Shift-F7): the pane as a view of its last 2,000
// lines, moved by the cursor keys and the mouse wheel while received text
// goes on into the history and the save file, and the live pane again on
// Escape with what came in.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "core/station_screen.h"
#include "harness/terminal.h"

namespace {

using namespace std::chrono_literals;
using harness::Station;
namespace keys = harness::keys;
using station_screen::shows;

constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1000l";

std::string numbered(const char* prefix, int first, int last) {
  std::string text;
  for (int n = first; n <= last; ++n) {
    char line[32];
    std::snprintf(line, sizeof line, "%s %04d\r\n", prefix, n);
    text += line;
  }
  return text;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Review, MovesBackWhileTextArrivesAndReturnsLiveWithWhatCame) {
  Station s;
  s.start_ready();
  harness::Terminal& t = s.term();
  t.send(keys::AltF(6));  // capture on: it goes on during the review
  ASSERT_TRUE(shows(s, 42, 2, "ON "));
  s.pk232.write(numbered("LINE", 1, 40));
  ASSERT_TRUE(t.wait_for_row(17, "LINE 0040")) << t.screen_text();

  t.send(keys::ShiftF(7));
  ASSERT_TRUE(t.wait_for_row(3, "TEXT IN: REVIEW, 0 LINES BACK")) << t.row_text(3);
  EXPECT_NE(t.output().find(kMouseOn), std::string::npos) << "the wheel is asked for while it is open";
  t.send(keys::kPgUp);
  ASSERT_TRUE(t.wait_for_row(3, "14 LINES BACK")) << t.row_text(3);
  EXPECT_EQ(t.text_at(2, 4, 9), "LINE 0013");
  EXPECT_EQ(t.text_at(2, 18, 9), "LINE 0027");
  t.send(keys::kDown);
  ASSERT_TRUE(t.wait_for_row(3, "13 LINES BACK")) << t.row_text(3);
  EXPECT_EQ(t.text_at(2, 18, 9), "LINE 0028");

  // Received text goes on: the view stays on its lines, the heading counts.
  s.pk232.write(numbered("NEW", 1, 3));
  ASSERT_TRUE(t.wait_for_row(3, "16 LINES BACK")) << t.row_text(3);
  EXPECT_EQ(t.text_at(2, 18, 9), "LINE 0028");
  EXPECT_EQ(t.screen_text().find("NEW 0001"), std::string::npos);

  // The wheel, as xterm reports it in its SGR form: three lines a notch.
  t.send("\x1b[<64;40;10M");
  ASSERT_TRUE(t.wait_for_row(3, "19 LINES BACK")) << t.row_text(3);
  t.send("\x1b[<65;40;10M\x1b[<65;40;10m\x1b[<0;40;10M\x1b[<0;40;10m");  // down; a click is nothing
  ASSERT_TRUE(t.wait_for_row(3, "16 LINES BACK")) << t.row_text(3);

  // Escape: the live pane with what came in, the frame line as drawn.
  t.send(keys::kEscape);
  ASSERT_TRUE(t.wait_for_row(17, "NEW 0003")) << t.screen_text();
  EXPECT_EQ(t.row_text(3), "╠═══════════════════╩═════════╩═════TEXT IN═══╩═══════╩═══════╩═════════╩══════╣");
  EXPECT_EQ(t.text_at(2, 16, 8), "NEW 0002");
  EXPECT_NE(t.output().rfind(kMouseOff), std::string::npos);
  EXPECT_GT(t.output().rfind(kMouseOff), t.output().rfind(kMouseOn));

  // None of the review's keys reached the TS-440; closed, they tune again.
  s.settle_all(50ms);
  EXPECT_EQ(s.ts440.received(), "");
  t.send(keys::kUp);
  EXPECT_TRUE(s.ts440.wait_for("UP;"));
  t.send(keys::AltF(6));
  ASSERT_TRUE(shows(s, 42, 2, "OFF"));
  EXPECT_EQ(s.exit(), 0);
  EXPECT_NE(s.dir.read("SAVE.TXT").find("NEW 0001\r\nNEW 0002\r\nNEW 0003\r\n"), std::string::npos);
}

// The history is bounded: of 2,100 lines the view reaches the last 2,000,
// and no further; Shift-F7 closes it as Escape does.
TEST(Review, KeepsTheLast2000Lines) {
  Station s;
  s.start_ready();
  harness::Terminal& t = s.term();
  s.pk232.write(numbered("L", 1, 2100));
  ASSERT_TRUE(t.wait_for_row(17, "L 2100", 20s)) << t.screen_text();
  t.send(keys::ShiftF(7));
  ASSERT_TRUE(t.wait_for_row(3, "REVIEW, 0 LINES BACK")) << t.row_text(3);
  std::string pages;
  for (int i = 0; i < 150; ++i) pages += keys::kPgUp;
  t.send(pages);
  // The line being written (empty) and the 1,999 lines before it are kept.
  ASSERT_TRUE(t.wait_for_row(3, "1985 LINES BACK")) << t.row_text(3);
  EXPECT_EQ(t.text_at(2, 4, 6), "L 0102");
  EXPECT_EQ(count(t.screen_text(), "L 01"), 15u);
  t.send(keys::ShiftF(7));
  ASSERT_TRUE(t.wait_for_row(3, "TEXT IN")) << t.row_text(3);
  ASSERT_TRUE(t.wait_for_row(17, "L 2100")) << t.screen_text();
  EXPECT_EQ(s.exit(), 0);
}

}  // namespace
