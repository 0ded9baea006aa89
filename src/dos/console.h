// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The PC's text screen, keyboard and bell, as the BIOS and the DOS run-time
// offered them. The screen is an 80 x 25 model of code page 437 cells with
// attributes and a cursor; the model is the truth, and a renderer draws it
// onto the user's terminal (from its terminfo entry) before every wait, and
// a frame after the last draw while the program is busy.
#pragma once

#include <cstdint>

#include "machine/text_screen.h"
#include "terminal/session.h"

// --- BIOS video, interrupt 10h, display page 0 (rows 0-24, columns 0-79) ---
void bios_set_cursor(int row, int col);  // 02h
void bios_get_cursor(int* row, int* col);  // 03h
// 06h: scroll the rectangle up `lines` rows (0 blanks it all), filling with
// spaces in `fill_attr`.
void bios_scroll_up(int lines, int top, int left, int bottom, int right, uint8_t fill_attr);
// 08h: character and attribute at the cursor.
void bios_read_cell(uint8_t* ch, uint8_t* attr);
// 09h: write one character with an attribute at the cursor; the cursor stays.
// Here, like gotoxy, because every received character makes both calls.
inline void bios_write_cell(uint8_t ch, uint8_t attr) { machine::put_cell_at_cursor({ch, attr}); }

// --- the console hand-over: the user's terminal as the PC's screen and
// keyboard (terminal/session.h) ---
// Whether the terminal can be the console; `error` says why not (one line).
inline bool console_can_start(std::string& error) { return terminal::can_take_over(error); }
// Takes the terminal over; until then the cells work but nothing is drawn.
inline void console_start() { terminal::take_over(); }
// Gives the terminal back as it was; safe to call more than once.
inline void console_stop() { terminal::give_back(); }
// What Alt-F10 and Ctrl-C run in a terminal too small for the screen.
inline void console_on_way_out(void (*way_out)()) { terminal::on_way_out(way_out); }
// The mouse wheel as two keys (scan codes terminal::kWheelUpScan and
// kWheelDownScan), on or off.
inline void console_mouse_wheel(bool on) { terminal::mouse_wheel(on); }

// --- the DOS run-time's console (conio) ---
// Cursor to column x 1-80, row y 1-25; anything outside is ignored.
inline void gotoxy(int x, int y) { machine::set_cursor(y - 1, x - 1); }
// Blanks the screen in the attribute found at start (7) and homes the cursor.
void clrscr();
// Non-blocking key test, a safe point.
int kbhit();
// Next key without echo, waiting for it (serial interrupts keep being
// delivered meanwhile). Extended keys arrive as 0 followed by the scan code.
int getch();

// The console bell.
void console_bell();
