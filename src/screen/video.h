// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Lowest layer of the screen: one cell, a rectangle, the cursor, a string.
// BIOS coordinates (row 0-24, column 0-79) for vid_scroll and vid_getpos;
// cursor coordinates (column 1-80, row 1-25) for gotoxy.
#pragma once

#include "dos/console.h"  // gotoxy, clrscr
#include "screen/screen_state.h"

// The current pen: its low byte is the attribute vid_putc writes with.
inline int& text_attr = screen_state.text_attr;

enum : int { ATTR_NORMAL = 14, ATTR_FRAME = 2, ATTR_LABEL = 5, ATTR_SENT = 3, ATTR_BLANK = 7 };

// Writes `c` at the cursor in the pen's attribute; the cursor stays.
inline void vid_putc(int c) { bios_write_cell(static_cast<uint8_t>(c), static_cast<uint8_t>(text_attr)); }
void vid_scroll(int lines, int top, int left, int bottom, int right);
int vid_getc();
int vid_getpos();
void vid_puts(const char* s);
