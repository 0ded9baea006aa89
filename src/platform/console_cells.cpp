#include "platform/console_cells.h"

#include <algorithm>
#include <array>

namespace console {
namespace {

struct Screen {
  std::array<std::array<ScreenCell, kCols>, kRows> cells{};
  int row = 0;
  int col = 0;
  uint64_t version = 1;
  std::array<ScrollRecord, kMaxScrollRecords> scrolls{};
  int scroll_count = 0;
};

Screen& screen() {
  static Screen s;
  return s;
}

bool on_screen(int row, int col) { return row >= 0 && row < kRows && col >= 0 && col < kCols; }

void record_scroll(Screen& s, const ScrollRecord& r) {
  if (s.scroll_count > 0) {
    ScrollRecord& last = s.scrolls[s.scroll_count - 1];
    if (last.top == r.top && last.left == r.left && last.bottom == r.bottom && last.right == r.right) {
      last.count = std::min(last.count + r.count, r.bottom - r.top + 1);
      return;
    }
  }
  if (s.scroll_count < kMaxScrollRecords) s.scrolls[s.scroll_count++] = r;
}

}  // namespace

ScreenCell cell_at(int row, int col) {
  if (!on_screen(row, col)) return {};
  return screen().cells[row][col];
}

int cursor_row() { return screen().row; }
int cursor_col() { return screen().col; }
uint64_t screen_version() { return screen().version; }

void set_cursor(int row, int col) {
  Screen& s = screen();
  // The BIOS kept any position it was given; we keep the cursor on the
  // grid so that a write there can never fall outside it.
  s.row = std::clamp(row, 0, kRows - 1);
  s.col = std::clamp(col, 0, kCols - 1);
  ++s.version;
}

void put_cell(int row, int col, ScreenCell cell) {
  if (!on_screen(row, col)) return;
  screen().cells[row][col] = cell;
  ++screen().version;
}

void scroll_up(int lines, int top, int left, int bottom, int right, uint8_t fill_attr) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kRows - 1);
  right = std::min(right, kCols - 1);
  if (top > bottom || left > right) return;
  Screen& s = screen();
  const int height = bottom - top + 1;
  // Zero lines, or more lines than the window holds, blank it all.
  if (lines <= 0 || lines > height) lines = height;
  // Whole row spans at a time: the receive pane scrolls for every line of
  // received text.
  const ScreenCell blank{' ', fill_attr};
  const int width = right - left + 1;
  for (int r = top; r + lines <= bottom; ++r)
    std::copy_n(&s.cells[r + lines][left], width, &s.cells[r][left]);
  for (int r = std::max(top, bottom - lines + 1); r <= bottom; ++r) std::fill_n(&s.cells[r][left], width, blank);
  ++s.version;
  record_scroll(s, ScrollRecord{lines, top, left, bottom, right});
}

int pending_scroll_count() { return screen().scroll_count; }
const ScrollRecord* pending_scrolls() { return screen().scrolls.data(); }
void clear_pending_scrolls() { screen().scroll_count = 0; }

}  // namespace console
