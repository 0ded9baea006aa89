// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "screen/video.h"

#include <cstdint>

ScreenState screen_state;
static_assert(ScreenState{}.text_attr == ATTR_NORMAL);

void vid_scroll(int lines, int top, int left, int bottom, int right) {
  bios_scroll_up(lines & 0xFF, top & 0xFF, left & 0xFF, bottom & 0xFF, right & 0xFF, ATTR_BLANK);
}

int vid_getc() {
  uint8_t ch = 0;
  uint8_t attr = 0;
  bios_read_cell(&ch, &attr);
  return ch;
}

int vid_getpos() {
  int row = 0;
  int col = 0;
  bios_get_cursor(&row, &col);
  return row * 256 + col;
}

// Along the cursor's row only: backspace steps back, every other code is a
// glyph, and past column 80 the rest of the string piles up in column 80
// because gotoxy ignores the position.
void vid_puts(const char* s) {
  const int pos = vid_getpos();
  const int row = pos / 256 + 1;
  int col = pos % 256 + 1;
  for (int i = 0; i < 80 && s[i] != '\0'; ++i) {
    if (s[i] == '\b') {
      --col;
    } else {
      vid_putc(static_cast<unsigned char>(s[i]));
      ++col;
    }
    gotoxy(col, row);
  }
}
