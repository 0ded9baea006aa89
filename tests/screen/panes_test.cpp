// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include <cstdio>
#include <string>

#include "screen_fixture.h"

using PaneTest = ScreenTest;

// Keeps what the pane hands on, and what the screen showed at each hand-over.
class RecordingSink : public RxSink {
 public:
  void take(int c) override {
    taken += static_cast<char>(c);
    cells_at_take += static_cast<char>(machine::cell_at(17, 1).ch);
  }
  std::string taken, cells_at_take;
};

TEST_F(PaneTest, FullReceivedLineThenCrLfLeavesAnEmptyRowAndFeedsTheCapture) {
  RecordingSink sink;
  rx_set_sink(&sink);
  const std::string line(78, 'x');
  rx_puts(line.c_str());
  rx_puts("\r\nnext");
  // The 78th character scrolled the pane, the line feed once more.
  EXPECT_EQ(text(2, 16, 78), line);
  EXPECT_EQ(text(2, 17, 78), std::string(78, ' '));
  EXPECT_EQ(text(2, 18, 5), "next ");
  EXPECT_EQ(attr(2, 16), ATTR_NORMAL);
  // The frame columns and the rows beside the pane are never touched.
  EXPECT_EQ(ch(1, 18), ' ');
  EXPECT_EQ(ch(80, 16), ' ');
  EXPECT_EQ(sink.taken, line + "\r\nnext");
  rx_set_sink(nullptr);
}

TEST_F(PaneTest, TheSinkTakesEachCharacterBeforeItIsShown) {
  RecordingSink sink;
  rx_set_sink(&sink);
  rx_puts("ab\t\x07");
  EXPECT_EQ(sink.taken, "ab\t\x07") << "control codes are handed on too";
  EXPECT_EQ(sink.cells_at_take, " aaa") << "the first character was not shown yet when it was handed on";
  rx_set_sink(nullptr);
  rx_putc('c');
  EXPECT_EQ(sink.taken, "ab\t\x07");
}

TEST_F(PaneTest, ASinkWithSwitchesTakesWhileEitherIsOnWhoeverSetsIt) {
  RecordingSink sink;
  int first = 0, second = 0;
  rx_set_sink(&sink, first, second);
  rx_putc('a');
  first = 1;
  rx_putc('b');
  second = 1;
  rx_putc('c');
  first = 0;
  rx_putc('d');
  second = 0;
  rx_putc('e');
  EXPECT_EQ(sink.taken, "bcd");
  EXPECT_EQ(text(2, 18, 5), "abcde") << "the pane shows every character";
  rx_set_sink(nullptr);
  first = second = 1;
  rx_putc('f');
  EXPECT_EQ(sink.taken, "bcd") << "no sink, whatever its switches were";
}

TEST_F(PaneTest, ReceivePaneControlCodes) {
  rx_puts("ab\rc");  // carriage return alone: the line goes on
  EXPECT_EQ(text(2, 18, 4), "abc ");
  rx_puts("\td\x01");  // tab and other control codes show and move nothing
  EXPECT_EQ(text(2, 18, 5), "abcd ");
  rx_puts("\b\b\b\b\b\b");  // backspace stops at column 2
  EXPECT_EQ(text(2, 18, 5), "     ");
  EXPECT_EQ(rx_col, 2);
  rx_puts("q\nr");
  EXPECT_EQ(text(2, 17, 2), "q ");
  rx_putc('\b');
  rx_putc('\b');  // never back to the row above
  EXPECT_EQ(text(2, 17, 1), "q");
  EXPECT_EQ(rx_row, 18);
}

TEST_F(PaneTest, TransmitPaneTakesCarriageReturnAndWritesInCyan) {
  text_attr = ATTR_LABEL;  // as inside a box
  tx_puts("CMD: X\r\nok");
  EXPECT_EQ(text(2, 23, 7), "CMD: X ");
  EXPECT_EQ(text(2, 24, 3), "ok ");
  EXPECT_EQ(attr(2, 24), ATTR_SENT);
  EXPECT_EQ(text_attr, ATTR_NORMAL);
  // The cursor stands on the cell just written.
  EXPECT_EQ(cursor_col(), 3);
  EXPECT_EQ(cursor_row(), 24);
}

TEST_F(PaneTest, HighCodesShowOnlyWhenPassedAsCodesNotStringBytes) {
  const char s[] = {'a', static_cast<char>(200), 'b', 0};
  tx_puts(s);
  EXPECT_EQ(text(2, 24, 3), "ab ");
  tx_putc(200);
  EXPECT_EQ(ch(4, 24), 200);
  EXPECT_EQ(attr(4, 24), ATTR_SENT);
}

TEST_F(PaneTest, TransmitPaneWrapsAtColumn79AndScrollsWithinItsRows) {
  for (int i = 0; i < 78 * 6; ++i) tx_putc('a' + i / 78);
  // Six full rows went through five: the first scrolled out, and the
  // pane's own row is empty again after the last wrap.
  EXPECT_EQ(text(2, 20, 78), std::string(78, 'c'));
  EXPECT_EQ(text(2, 23, 78), std::string(78, 'f'));
  EXPECT_EQ(text(2, 24, 78), std::string(78, ' '));
  EXPECT_EQ(text(1, 19, 80), std::string(80, ' ')) << "the heading row stays";
  EXPECT_EQ(tx_col, 2);
  EXPECT_EQ(tx_row, 24);
}
