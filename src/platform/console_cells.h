// The PC text screen as a grid of cells: 80 x 25 code page 437 characters,
// each with its attribute byte, and the cursor. This grid is the truth the
// BIOS calls act on and read back; the renderer only ever reads it.
#pragma once

#include <cstdint>

namespace console {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;
inline constexpr uint8_t kBlankAttr = 7;

struct ScreenCell {
  uint8_t ch = ' ';
  uint8_t attr = kBlankAttr;
  bool operator==(const ScreenCell&) const = default;
};

// Row 0-24, column 0-79; anything outside reads as a blank.
ScreenCell cell_at(int row, int col);
int cursor_row();
int cursor_col();

// Bumped on every change to a cell or the cursor, so the renderer can tell
// cheaply whether there is anything to draw.
uint64_t screen_version();

// Cell-level operations behind the BIOS calls (positions already checked
// by the callers where the BIOS would have).
void set_cursor(int row, int col);
void put_cell(int row, int col, ScreenCell cell);
void scroll_up(int lines, int top, int left, int bottom, int right, uint8_t fill_attr);

// The scrolls made since the renderer last took them, so that it can have
// the terminal move those rows instead of drawing them again. A hint only:
// the cells are the truth, and a scroll left out costs bytes, never
// correctness. Consecutive scrolls of one rectangle are added together (`count` rows).
struct ScrollRecord {
  int count, top, left, bottom, right;
};
inline constexpr int kMaxScrollRecords = 8;
int pending_scroll_count();
const ScrollRecord* pending_scrolls();
void clear_pending_scrolls();

}  // namespace console
