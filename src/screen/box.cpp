// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "screen/box.h"

#include <cstring>

#include "screen/video.h"

namespace {

// The characters a box covers, row by row. It holds a whole screen, so no
// box can be larger than the area that saves it.
char box_save[80 * 25];

void put_at(int col, int row, int c) {
  gotoxy(col, row);
  vid_putc(c);
}

void draw_frame(int top, int left, int bottom, int right) {
  put_at(left, top, 201);
  put_at(right, top, 187);
  put_at(left, bottom, 200);
  put_at(right, bottom, 188);
  for (int col = left + 1; col <= right - 1; ++col) {
    put_at(col, top, 205);
    put_at(col, bottom, 205);
  }
  for (int row = top + 1; row <= bottom - 1; ++row) {
    put_at(left, row, 186);
    put_at(right, row, 186);
  }
}

}  // namespace

// Keeps the characters under the box, row by row, for box_close to put back in the same order.
// There is one save area and one set of corners, so a second box opened before the first is closed
// replaces what the first one saved.
void box_open(int top, int left, int bottom, int right) {
  int n = 0;
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) {
      gotoxy(col, row);
      if (n < static_cast<int>(sizeof box_save)) box_save[n++] = static_cast<char>(vid_getc());
    }
  }
  box_top = top;
  box_left = left;
  box_bottom = bottom;
  box_right = right;
  // vid_scroll counts rows and columns from 0, the cursor from 1, hence the - 1 on each. The save
  // above has to come first, as this blanks the cells.
  vid_scroll(0, top - 1, left - 1, bottom - 1, right - 1);
  text_attr = ATTR_FRAME;
  draw_frame(top, left, bottom, right);
  // The pen is left in the label colour for whatever the caller writes inside.
  text_attr = ATTR_LABEL;
}

// Only characters were saved, so the area comes back wholly in ATTR_NORMAL, which also stays as
// the pen.
void box_close() {
  text_attr = ATTR_NORMAL;
  int n = 0;
  for (int row = box_top; row <= box_bottom; ++row) {
    for (int col = box_left; col <= box_right; ++col) {
      gotoxy(col, row);
      if (n < static_cast<int>(sizeof box_save)) vid_putc(static_cast<unsigned char>(box_save[n++]));
    }
  }
}

int get_key() {
  const int c = getch();
  // An extended key arrives as 0 and then its scan code; both are read here, so F1 (0, 59) gives
  // 315.
  if (c == 0) return 256 + getch();
  return c;
}

int get_upper_key() {
  const int key = get_key();
  return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
}

// One line of upper-case input echoed at the cursor. Extended keys are
// taken whole and ignored; the field ends on Enter, on Escape (-1) or when
// position max - 1 has been typed.
int get_field(char* buf, int max, int start) {
  for (int k = start; k < max; ++k) buf[k] = '\0';
  const int pos = vid_getpos();
  // The position holds the row in its high byte and the column in its low byte, both from 0: 1292
  // is 5 * 256 + 12, so row 6, column 13.
  const int row = pos / 256 + 1;
  int col = pos % 256 + 1;
  int i = start;
  bool escaped = false;
  do {
    const int key = get_upper_key();
    if (key >= 256) continue;
    // As signed bytes, codes 128 to 255 turn negative and fail the test for printable characters
    // below.
    const signed char c = static_cast<signed char>(key);
    if (c == '\r') break;
    if (c == 27) {
      escaped = true;
      break;
    }
    if (c == '\b') {
      // Backspace stops at start, so what the caller put before it stays.
      if (i > start) {
        --col;
        gotoxy(col, row);
        vid_putc(' ');
        buf[--i] = '\0';
      }
    } else if (c > 31) {
      vid_putc(static_cast<unsigned char>(c));
      ++col;
      gotoxy(col, row);
      buf[i++] = c;
    }
  } while (i < max);
  if (escaped) {
    // Escape empties the whole buffer, including anything before start.
    buf[0] = '\0';
    return -1;
  }
  return i;
}

namespace {

// Shows `text` from (col, row), blanking `old` characters beyond it.
void show_entry(int col, int row, const char* text, int old) {
  gotoxy(col, row);
  int n = 0;
  for (; text[n] != '\0'; ++n) {
    vid_putc(static_cast<unsigned char>(text[n]));
    gotoxy(col + n + 1, row);
  }
  for (int k = n; k < old; ++k) {
    vid_putc(' ');
    gotoxy(col + k + 1, row);
  }
  gotoxy(col + n, row);
}

}  // namespace

// show_entry reads up to a terminator, so buf needs a '\0' at buf[max] for a full field; nothing
// here writes it.
int edit_field(char* buf, int max, bool& typed, FieldKeyHook on_key) {
  const int pos = vid_getpos();
  const int row = pos / 256 + 1;
  const int first = pos % 256 + 1;
  int i = static_cast<int>(strnlen(buf, static_cast<size_t>(max)));
  for (int k = i; k < max; ++k) buf[k] = '\0';
  show_entry(first, row, buf, 0);
  for (;;) {
    const int key = get_upper_key();
    if (key >= 256) {
      if (on_key == nullptr) continue;
      const int before = i;
      on_key(key, buf, max, typed);
      // The hook may have changed the text's length, so it is measured again, and the old length
      // tells show_entry how much to blank.
      i = static_cast<int>(strnlen(buf, static_cast<size_t>(max)));
      show_entry(first, row, buf, before);
      continue;
    }
    const signed char c = static_cast<signed char>(key);
    if (c == '\r') return i;
    if (c == 27) {
      buf[0] = '\0';
      return -1;
    }
    if (c == '\b') {
      if (i > 0) {
        buf[--i] = '\0';
        // i is already lowered, so i + 1 is the old length: ABC becomes AB and one cell is
        // blanked.
        show_entry(first, row, buf, i + 1);
      }
      typed = true;
    } else if (c > 31) {
      if (!typed) {  // the offer gives way to what is typed
        const int before = i;
        i = 0;
        std::memset(buf, 0, static_cast<size_t>(max));
        show_entry(first, row, buf, before);
      }
      typed = true;
      buf[i++] = c;
      show_entry(first, row, buf, 0);
      // A full field ends at once, without Enter.
      if (i >= max) return i;
    }
  }
}

void message_box(const char* text) {
  box_open(5, 11, 7, 73);
  gotoxy(13, 6);
  vid_puts(text);
  get_key();
  box_close();
}
