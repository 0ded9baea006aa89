// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "machine/text_screen.h"

#include <algorithm>

namespace machine {
namespace {

void record_scroll(Grid& g, const ScrollRecord& r) {
  if (g.scroll_count > 0) {
    ScrollRecord& last = g.scrolls[g.scroll_count - 1];
    if (last.top == r.top && last.left == r.left && last.bottom == r.bottom && last.right == r.right) {
      last.count = std::min(last.count + r.count, r.bottom - r.top + 1);
      return;
    }
  }
  if (g.scroll_count < kMaxScrollRecords) g.scrolls[g.scroll_count++] = r;
}

// A row of blanks in `attr`, to copy from: the receive pane blanks a row
// with every line it scrolls, and copying one is much cheaper than storing
// cell after cell. Made again only for another attribute than the last.
const ScreenCell* blank_row(uint8_t attr) {
  std::array<ScreenCell, kCols>& row = grid.blank_row;
  if (row[0].attr != attr) row.fill(ScreenCell{' ', attr});
  return row.data();
}

}  // namespace

void scroll_up(int lines, int top, int left, int bottom, int right, uint8_t fill_attr) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kRows - 1);
  right = std::min(right, kCols - 1);
  if (top > bottom || left > right) return;
  Grid& g = grid;
  const int height = bottom - top + 1;
  // Zero lines, or more lines than the window holds, blank it all.
  if (lines <= 0 || lines > height) lines = height;
  // Whole row spans at a time: the receive pane scrolls for every line of
  // received text.
  const ScreenCell* blanks = blank_row(fill_attr);
  const int width = right - left + 1;
  for (int r = top; r + lines <= bottom; ++r) std::copy_n(&g.cells[r + lines][left], width, &g.cells[r][left]);
  for (int r = std::max(top, bottom - lines + 1); r <= bottom; ++r) std::copy_n(blanks, width, &g.cells[r][left]);
  ++g.version;
  record_scroll(g, ScrollRecord{lines, top, left, bottom, right});
}

}  // namespace machine
