// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Draws the cell grid onto the user's terminal. The grid (text_screen.h)
// knows nothing of terminals; the renderer only reads it, and writes the
// terminal's own sequences from its terminfo entry (terminal_writer.h).
#pragma once

#include <string>

#include "terminal/terminfo.h"

namespace terminal {

// Whether the terminal behind `fd` can be drawn on; not a TERM whose
// terminfo entry cannot place the cursor (dumb), which `error` then names.
// A TERM that is unset or has no entry is drawn as an xterm.
bool renderer_can_draw(int fd, std::string& error);
// Takes the terminal behind `fd` (full screen, colours, the PC glyphs): a
// descriptor of its own that does not block, so that a terminal that stops
// reading never holds the program. False when there is no terminal
// description to draw with.
bool renderer_start(int fd);
// Gives the terminal back, waiting at most 0.3 s for it to take the bytes
// that do.
void renderer_stop();
bool renderer_active();
// False while the terminal is smaller than the 80 x 25 screen: it shows
// only a notice with its size, and no key may act.
bool renderer_fits();
// What the terminal has not taken yet is sent as it can take it: while
// renderer_holding(), the session waits for renderer_fd() to be writable
// and calls renderer_send().
int renderer_fd();
bool renderer_holding();
void renderer_send();

// Asks the terminal whether it has left and right margins (margins.h). Its
// answer, if any, comes with the keys and goes to renderer_margins_answer;
// until then, and without one, none are used.
void renderer_probe_margins();
// The terminal's state in its answer for the margins' mode.
void renderer_margins_answer(int state);

// Draws what changed since the last draw; `all` repaints every cell. With
// `place_cursor` the terminal's cursor ends on the grid's; without, while
// text keeps arriving, it is hidden wherever the last glyph left it, until
// renderer_place_cursor.
void renderer_draw(bool all = false, bool place_cursor = true);
void renderer_place_cursor();
// The terminal changed its size: re-reads it and repaints.
void renderer_resized(int out_fd);
// The bell, through the terminal.
void renderer_bell();
// The terminal's mouse reports (the wheel as keys) on or off.
void renderer_mouse(bool on);

// The terminal's abilities as the renderer loaded them (its keys' strings
// are the key decoder's), or nullptr while it is not active.
const Terminfo* renderer_terminfo();

// Bytes that put a terminal back to normal (attributes, scroll region,
// margins, cursor, keypad, main screen), for the fatal-signal path.
std::string renderer_reset_sequence();

}  // namespace terminal
