// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include <string>

#include "screen/box.h"
#include "screen/main_screen.h"
#include "screen_fixture.h"

using BoxTest = ScreenTest;

namespace {
// Fills columns 2-79 of rows 4-18 with characters from '!' to 'z', never a blank, so cells that a
// box leaves erased stand out. Each row is shifted by seven against the one above, so text put
// back a row or column off also differs: (11, 5) gets '!' + 46 = 'O', (11, 4) gets '!' + 39 = 'H'.
void fill_pane_with_pattern() {
  for (int row = 4; row <= 18; ++row) {
    gotoxy(2, row);
    std::string line;
    for (int col = 2; col <= 79; ++col) line += static_cast<char>('!' + (row * 7 + col) % 90);
    text_attr = 0x1E;  // something the box must not bring back
    vid_puts(line.c_str());
  }
  text_attr = ATTR_NORMAL;
}
}  // namespace

TEST_F(BoxTest, OpenDrawsAFrameAndCloseRestoresTheCharactersInYellow) {
  fill_pane_with_pattern();
  // Indexed by screen row, so only entries 5 to 15 are filled. They hold characters without
  // colours, which is why the attributes are checked separately after the close.
  std::string before[25];
  for (int row = 5; row <= 15; ++row) before[row] = text(11, row, 63);

  box_open(5, 11, 15, 73);  // the largest box: 11 x 63 cells
  EXPECT_EQ(ch(11, 5), 201);
  EXPECT_EQ(ch(73, 5), 187);
  EXPECT_EQ(ch(11, 15), 200);
  EXPECT_EQ(ch(73, 15), 188);
  EXPECT_EQ(ch(40, 5), 205);
  EXPECT_EQ(ch(40, 15), 205);
  EXPECT_EQ(ch(11, 10), 186);
  EXPECT_EQ(ch(73, 10), 186);
  EXPECT_EQ(attr(11, 5), ATTR_FRAME);
  EXPECT_EQ(ch(40, 10), ' ');
  EXPECT_EQ(attr(40, 10), ATTR_BLANK);
  EXPECT_EQ(text_attr, ATTR_LABEL);
  // Top 5, left 11, bottom 15 and right 73 joined as text, in the argument order of box_open.
  EXPECT_EQ(std::to_string(box_top) + std::to_string(box_left) + std::to_string(box_bottom) + std::to_string(box_right),
            "5111573");

  box_close();
  for (int row = 5; row <= 15; ++row) EXPECT_EQ(text(11, row, 63), before[row]) << "row " << row;
  EXPECT_EQ(attr(11, 5), ATTR_NORMAL);
  EXPECT_EQ(attr(73, 15), ATTR_NORMAL);
  EXPECT_EQ(attr(10, 5), 0x1E) << "cells outside the box keep their colour";
  EXPECT_EQ(text_attr, ATTR_NORMAL);
  // Closing leaves the cursor on the box's bottom right corner.
  EXPECT_EQ(cursor_col(), 73);
  EXPECT_EQ(cursor_row(), 15);
}

TEST_F(BoxTest, ThreeRowBoxHasOneInnerRowWithBarsAtBothEnds) {
  box_open(5, 11, 7, 61);
  EXPECT_EQ(ch(11, 6), 186);
  EXPECT_EQ(ch(61, 6), 186);
  // The bars take columns 11 and 61, which leaves 61 - 11 - 1 = 49 blank cells between them.
  EXPECT_EQ(text(12, 6, 49), std::string(49, ' '));
  EXPECT_EQ(ch(12, 7), 205);
  box_close();
}

// The main screen, cell for cell, as the operator sees it.
TEST_F(BoxTest, MainScreenLayout) {
  draw_screen();
  const char* const picture[] = {
      "╔════FREQ═══════════╦═══QSO═══╦══MODE══╦═SAVE═╦══PTT══╦═PRINT═╦══DATE═══╦═TIME═╗",
      "║                   ║         ║        ║ OFF  ║       ║  OFF  ║         ║      ║",
      "╠═══════════════════╩═════════╩═════TEXT IN═══╩═══════╩═══════╩═════════╩══════╣",
  };
  // Byte-level check of the glyph codes against the picture's characters.
  const std::string cp437_of[] = {"╔", "═", "╦", "╗", "║", "╠", "╩", "╣", "╚", "╝"};
  // Paired by index with cp437_of; the two arrays must keep the same order.
  const int codes[] = {201, 205, 203, 187, 186, 204, 202, 185, 200, 188};
  auto code_of = [&](const std::string& glyph) {
    for (int i = 0; i < 10; ++i)
      if (cp437_of[i] == glyph) return codes[i];
    // Labels and spaces are not in the table and stand for their own ASCII code.
    return static_cast<int>(static_cast<unsigned char>(glyph[0]));
  };
  for (int row = 1; row <= 3; ++row) {
    const std::string line = picture[row - 1];
    int col = 1;
    for (size_t i = 0; i < line.size(); ++col) {
      // The line is UTF-8, so the byte index and the screen column advance separately: a letter is
      // one byte, a line-drawing glyph three. A two-byte glyph in the picture would break this
      // split.
      const size_t len = static_cast<unsigned char>(line[i]) < 0x80 ? 1 : 3;
      EXPECT_EQ(ch(col, row), code_of(line.substr(i, len))) << "col " << col << " row " << row;
      i += len;
    }
    // One past the last column, which proves that the picture line was 80 cells wide.
    EXPECT_EQ(col, 81);
  }
  EXPECT_EQ(ch(1, 19), 204);
  EXPECT_EQ(text(37, 19, 8), "TEXT OUT");
  EXPECT_EQ(ch(80, 19), 185);
  EXPECT_EQ(text(34, 25, 14), "VESKA by QX0ZZ");
  EXPECT_EQ(ch(1, 25), 200);
  EXPECT_EQ(ch(80, 25), 188);
  EXPECT_EQ(ch(1, 10), 186);
  EXPECT_EQ(text(2, 10, 78), std::string(78, ' '));
  // Colours: frames green, labels magenta, values yellow, the pane yellow.
  EXPECT_EQ(attr(1, 1), ATTR_FRAME);
  EXPECT_EQ(attr(6, 1), ATTR_LABEL);
  EXPECT_EQ(attr(37, 3), ATTR_LABEL);
  EXPECT_EQ(attr(42, 2), ATTR_NORMAL);
  EXPECT_EQ(attr(40, 10), ATTR_NORMAL);
  EXPECT_EQ(text_attr, ATTR_NORMAL);
}

TEST_F(BoxTest, ClockDrawsOnFirstCallAndWhenForcedOnly) {
  draw_screen();
  // No real minute equals 99, so the unforced call below has to draw.
  clock_min = 99;
  update_clock(0);
  const std::string shown = text(74, 2, 6);
  EXPECT_EQ(shown, time_text);
  EXPECT_EQ(text(64, 2, 9), date_text);
  EXPECT_EQ(std::string(time_text).size(), 6u);
  EXPECT_EQ(std::string(date_text).size(), 9u);
  EXPECT_EQ(time_text[5], 'Z');
  gotoxy(64, 2);
  // Sixteen characters cover columns 64-79: nine of date, the bar at 73 and six of time.
  vid_puts("XXXXXXXXXXXXXXXX");
  update_clock(0);  // same minute: nothing drawn
  EXPECT_EQ(text(74, 2, 6), "XXXXXX");
  update_clock(1);
  EXPECT_EQ(text(74, 2, 6), time_text);
  EXPECT_EQ(text(64, 2, 9), date_text);
}
