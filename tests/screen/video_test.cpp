// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include <string>

#include "screen_fixture.h"

using VideoTest = ScreenTest;

TEST_F(VideoTest, PutcWritesAnyCodeAsAGlyphWithThePenAndLeavesTheCursor) {
  for (int code : {7, 8, 10, 13, 0, 255}) {
    gotoxy(10, 5);
    text_attr = 0x15;
    vid_putc(code);
    EXPECT_EQ(ch(10, 5), code);
    EXPECT_EQ(attr(10, 5), 0x15);
    EXPECT_EQ(vid_getc(), code);
    // The position packs the zero-based row in the high byte and the zero-based column in the low
    // one: column 10, row 5 is 4 * 256 + 9 = 1033, the same as before the write.
    EXPECT_EQ(vid_getpos(), 4 * 256 + 9);
  }
}

TEST_F(VideoTest, GotoxyIgnoresPositionsOffTheScreen) {
  gotoxy(1, 1);
  EXPECT_EQ(vid_getpos(), 0);
  gotoxy(80, 25);
  EXPECT_EQ(vid_getpos(), 24 * 256 + 79);
  gotoxy(7, 5);
  // Each pair breaks one limit by a single step. Clamping instead of ignoring would show: 81 would
  // give column byte 79, not the 6 left by gotoxy(7, 5).
  for (auto [x, y] : {std::pair{81, 5}, {0, 5}, {7, 0}, {7, 26}}) {
    gotoxy(x, y);
    EXPECT_EQ(vid_getpos(), 4 * 256 + 6) << x << "," << y;
  }
}

// The length of row_after sets how many cells are compared, so the empty string still needs one
// blank there to prove that nothing was written.
struct PutsCase {
  int start_col;
  std::string s;
  std::string row_after;  // columns start_col.. of the row
  int cursor_col;
};

class VidPuts : public ScreenTest, public ::testing::WithParamInterface<PutsCase> {};

TEST_P(VidPuts, WritesAlongTheRowOnly) {
  const PutsCase& c = GetParam();
  gotoxy(c.start_col, 3);
  vid_puts(c.s.c_str());
  EXPECT_EQ(text(c.start_col, 3, static_cast<int>(c.row_after.size())), c.row_after);
  EXPECT_EQ(cursor_col(), c.cursor_col);
  EXPECT_EQ(cursor_row(), 3);
  EXPECT_EQ(text(1, 4, 80), std::string(80, ' ')) << "nothing spills onto the next row";
}

// The cycle of 26 tells overflow from a plain stop: cell 80 must hold letter 79 % 26 = 1, 'B'. Had
// the last of 100 letters piled up there, it would be 99 % 26 = 21, 'V'.
std::string letters(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
  return s;
}

INSTANTIATE_TEST_SUITE_P(Cases, VidPuts,
                         ::testing::Values(
                             // 100 characters from column 1: the first 80 fill the row, the rest
                             // are never looked at.
                             PutsCase{1, letters(100), letters(80), 80},
                             // From column 75: six fit, the other four pile up in column 80.
                             PutsCase{75, "0123456789", "012349", 80}, PutsCase{10, "", " ", 10},
                             // Backspace steps back: Z covers Y.
                             PutsCase{10, "XY\bZ", "XZ ", 12},
                             // Line ends, tab and bell are glyphs.
                             PutsCase{10, "a\r\n\t\ab", "a\r\n\t\ab", 16}));

TEST_F(VideoTest, ScrollFillsWithAttributeSevenWhateverThePen) {
  for (int pen : {2, 3, 5, 14}) {
    text_attr = pen;
    gotoxy(5, 5);
    vid_puts("abc");
    // A count of 0 blanks the whole rectangle. Top, left, bottom and right are zero-based, so this
    // is row 5, columns 5-7.
    vid_scroll(0, 4, 4, 4, 6);
    EXPECT_EQ(text(5, 5, 3), "   ");
    EXPECT_EQ(attr(6, 5), ATTR_BLANK) << "pen " << pen;
  }
}

TEST_F(VideoTest, ScrollByOneMovesOnlyTheRectangleUp) {
  for (int row = 1; row <= 5; ++row) {
    gotoxy(1, row);
    vid_puts(std::string(10, static_cast<char>('0' + row)).c_str());
  }
  vid_scroll(1, 1, 2, 3, 5);  // rows 2-4, columns 3-6
  EXPECT_EQ(text(1, 1, 10), "1111111111");
  // Columns 3-6 take the row below, while columns 1-2 and 7-10 keep their own digits. Row 4 gets
  // blanks, not fives, because row 5 lies outside the rectangle.
  EXPECT_EQ(text(1, 2, 10), "2233332222");
  EXPECT_EQ(text(1, 3, 10), "3344443333");
  EXPECT_EQ(text(1, 4, 10), "44    4444");
  EXPECT_EQ(attr(3, 4), ATTR_BLANK);
  EXPECT_EQ(attr(2, 4), ATTR_NORMAL);
  EXPECT_EQ(text(1, 5, 10), "5555555555");
}

TEST_F(VideoTest, ClrscrBlanksEverythingInSevenAndHomesTheCursor) {
  gotoxy(40, 12);
  vid_puts("text");
  clrscr();
  EXPECT_EQ(vid_getpos(), 0);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(text(1, row, 80), std::string(80, ' '));
  EXPECT_EQ(attr(40, 12), ATTR_BLANK);
}
