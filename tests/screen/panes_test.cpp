#include <cstdio>
#include <string>

#include "screen_fixture.h"

using PaneTest = ScreenTest;

TEST_F(PaneTest, FullReceivedLineThenCrLfLeavesAnEmptyRowAndFeedsTheCapture) {
  std::FILE* save = std::tmpfile();
  std::FILE* printer = std::tmpfile();
  save_fp = save, print_fp = printer, save_on = print_on = 1;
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
  for (std::FILE* f : {save, printer}) {
    std::rewind(f);
    char buf[200] = {};
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    EXPECT_EQ(std::string(buf, n), line + "\r\nnext");
    std::fclose(f);
  }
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

TEST_F(PaneTest, CaptureStopsWhenTheFlagIsOffAndReportsAFailedWrite) {
  std::FILE* save = std::tmpfile();
  save_fp = save;
  rx_putc('a');  // flag off: nothing goes to the stream
  EXPECT_EQ(std::ftell(save), 0);
  std::fclose(save);

  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::setvbuf(full, nullptr, _IONBF, 0);
  save_fp = full, save_on = 1;
  rx_putc('b');
  EXPECT_NE(save_error, 0);
  EXPECT_EQ(ch(3, 18), 'b') << "a failing file never stops the display";
  std::fclose(full);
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
