// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The user's terminal as the PC's screen and keyboard. take_over takes
// it over (full screen, raw keyboard) and give_back gives it back, also
// on every way out (exit, fatal signal, uncaught exception). While it is
// held, the text screen's cells (machine/text_screen.h) are drawn onto it
// before every wait and a frame after the last draw while the program is
// busy, and the bytes read from it are decoded into key codes that wait
// here until the DOS run-time's getch hands them out. Uses machine (the
// cells), host (the poll) and the rest of terminal/.
#pragma once

#include <string>

namespace terminal {

// Whether the terminal can be taken over: standard input and output (or
// the terminal VESKA_TTY names) must be a terminal, and its terminfo entry
// must be able to place the cursor; `error` says which is not. Nothing is
// drawn or changed by asking.
bool can_take_over(std::string& error);
// Takes over the user's terminal. Until this is called the cells still
// work, but nothing is drawn and no key arrives.
void take_over();
// Gives the terminal back as it was; safe to call more than once.
void give_back();
// The one thing a terminal too small for the screen still does: Alt-F10 or
// Ctrl-C there runs `way_out`, which ends the program; every other key is
// dropped with a bell. At full size both are keys like any other.
void on_way_out(void (*way_out)());
// The terminal's mouse wheel as keys (kWheelUpScan, kWheelDownScan), on or
// off; off again when the terminal is given back.
void mouse_wheel(bool on);

// Whether anything may be waiting: a key code not yet handed out, or a
// decoder waiting on a time-out to complete a key. kbhit tests this one
// flag on every pass of the main loop while no key is near.
extern bool keys_near;

// Takes the keys the decoder has completed; true while a code waits.
bool take_waiting_keys();
// The next waiting code, extended keys as 0 and then the scan code; -1
// when none waits.
int pop_key_code();
// Draws the screen now, the cursor where it belongs, unless a key already
// waits: the operator sees what is asked before the program waits for it.
void draw_for_question();
// The terminal's bell (or a BEL on standard output without a renderer).
void bell();

}  // namespace terminal
