// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The PC text screen as a grid of cells: 80 x 25 code page 437 characters,
// each with its attribute byte, and the cursor. This grid is the truth the
// BIOS calls act on and read back; the renderer only ever reads it.
#pragma once

#include <array>
#include <cstdint>

namespace machine {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;
inline constexpr uint8_t kBlankAttr = 7;

struct ScreenCell {
  uint8_t ch = ' ';
  uint8_t attr = kBlankAttr;
  bool operator==(const ScreenCell&) const = default;
};

// The scrolls made since the renderer last took them, so that it can have
// the terminal move those rows instead of drawing them again. A hint only:
// the cells are the truth, and a scroll left out costs bytes, never
// correctness. Consecutive scrolls of one rectangle are added together (`count` rows).
struct ScrollRecord {
  int count, top, left, bottom, right;
};
inline constexpr int kMaxScrollRecords = 8;

// The grid's state. It is here, and the calls below are defined here, so
// that the cursor move and the cell write that every received character
// makes are inline where they are made; nothing outside this
// header and text_screen.cpp touches it.
struct Grid {
  std::array<std::array<ScreenCell, kCols>, kRows> cells{};
  int row = 0;
  int col = 0;
  uint64_t version = 1;
  std::array<ScrollRecord, kMaxScrollRecords> scrolls{};
  int scroll_count = 0;
  // A row of blanks to copy from (text_screen.cpp), in the attribute of
  // the last blanking.
  std::array<ScreenCell, kCols> blank_row{};
};
inline Grid grid;

inline bool on_screen(int row, int col) { return row >= 0 && row < kRows && col >= 0 && col < kCols; }

// Row 0-24, column 0-79; anything outside reads as a blank.
inline ScreenCell cell_at(int row, int col) { return on_screen(row, col) ? grid.cells[row][col] : ScreenCell{}; }
inline int cursor_row() { return grid.row; }
inline int cursor_col() { return grid.col; }

// Bumped on every change to a cell or the cursor, so the renderer can tell
// cheaply whether there is anything to draw.
inline uint64_t screen_version() { return grid.version; }

// Cell-level operations behind the BIOS calls. The BIOS kept any cursor
// position it was given; its callers here check theirs, and a position off
// the grid leaves the cursor where it is, so that a write there can never
// fall outside it.
inline void set_cursor(int row, int col) {
  if (!on_screen(row, col)) return;
  grid.row = row;
  grid.col = col;
  ++grid.version;
}

// The cell under the cursor, which set_cursor keeps on the grid.
inline void put_cell_at_cursor(ScreenCell cell) {
  grid.cells[grid.row][grid.col] = cell;
  ++grid.version;
}

void scroll_up(int lines, int top, int left, int bottom, int right, uint8_t fill_attr);

inline int pending_scroll_count() { return grid.scroll_count; }
inline const ScrollRecord* pending_scrolls() { return grid.scrolls.data(); }
inline void clear_pending_scrolls() { grid.scroll_count = 0; }

}  // namespace machine
