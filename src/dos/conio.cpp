// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The BIOS video calls and the run-time's console (conio) over the text
// screen's cells and the terminal's keys. kbhit and getch are safe points:
// the serial interrupts are delivered there.
#include "dos/console.h"

#include <chrono>

#include "host/events.h"
#include "machine/pc.h"
#include "terminal/session.h"

// --- BIOS video ---

void bios_set_cursor(int row, int col) { machine::set_cursor(row, col); }

void bios_get_cursor(int* row, int* col) {
  *row = machine::cursor_row();
  *col = machine::cursor_col();
}

void bios_scroll_up(int lines, int top, int left, int bottom, int right, uint8_t fill_attr) {
  machine::scroll_up(lines, top, left, bottom, right, fill_attr);
}

void bios_read_cell(uint8_t* ch, uint8_t* attr) {
  const machine::ScreenCell cell = machine::cell_at(machine::cursor_row(), machine::cursor_col());
  *ch = cell.ch;
  *attr = cell.attr;
}

// --- conio ---

void clrscr() {
  machine::scroll_up(0, 0, 0, machine::kRows - 1, machine::kCols - 1, machine::kBlankAttr);
  machine::set_cursor(0, 0);
}

int kbhit() {
  pc_safe_point();
  // The keys of bytes read from the terminal are taken as they arrive; what
  // can be new here is only a key that a time-out completes, and only while
  // the decoder waits for one.
  if (!terminal::keys_near) return 0;
  return terminal::take_waiting_keys() ? 1 : 0;
}

int getch() {
  terminal::draw_for_question();
  for (;;) {
    pc_safe_point();
    if (terminal::take_waiting_keys()) return terminal::pop_key_code();
    host::wait_for_events(host::Clock::now() + std::chrono::milliseconds(250));
  }
}

void console_bell() { terminal::bell(); }
