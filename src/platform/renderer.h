// Draws the cell grid onto the user's terminal with ncursesw. The grid
// (console_cells.h) knows nothing of terminals; the renderer only reads it.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/keyboard.h"

namespace console {

// Takes the terminal behind `out` (full screen, colours, the PC glyphs).
// False when ncurses cannot set it up; nothing is drawn then.
bool renderer_start(FILE* out, FILE* in);
void renderer_stop();
bool renderer_active();

// Draws what changed since the last draw; `all` repaints every cell.
void renderer_draw(bool all = false);
// The terminal changed its size: re-reads it and repaints.
void renderer_resized(int out_fd);
// The bell, through the terminal.
void renderer_bell();

// The key sequences the terminal's terminfo entry names (valid after
// renderer_start), for the key decoder.
std::vector<std::pair<std::string, int>> renderer_terminfo_keys(KeyFlavour flavour);

// Bytes that put a terminal back to normal (attributes, cursor, keypad,
// main screen), for the fatal-signal path, where ncurses cannot be called.
std::string renderer_reset_sequence();

}  // namespace console
