// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Pop-up boxes over the receive pane, and line input inside them.
#pragma once

#include "screen/screen_state.h"

// The frame of the box opened last, cursor coordinates.
inline int& box_top = screen_state.box_top;
inline int& box_left = screen_state.box_left;
inline int& box_bottom = screen_state.box_bottom;
inline int& box_right = screen_state.box_right;

void box_open(int top, int left, int bottom, int right);
void box_close();
int get_field(char* buf, int max, int start);

// A form's field: what `buf` holds is shown and offered (the first
// character typed replaces it, Backspace edits it, Enter takes it), and
// `typed` is set once the operator changes it. An extended key goes to
// `on_key`, which may rewrite buf; an untyped field then shows and offers
// it anew. Otherwise as get_field, from position 0.
using FieldKeyHook = void (*)(int key, char* buf, int max, bool typed);
int edit_field(char* buf, int max, bool& typed, FieldKeyHook on_key);

// A whole key from the console: an extended key as 256 + its scan code, any
// other key as its code. Dialogues use it so that a function key never
// leaks a character into a field or the PK-232.
int get_key();
// get_key with the letters a to z in upper case, as the PC's keyboard
// routines gave them; no locale turns a typed key into another byte.
int get_upper_key();

// A one-line message in a box from row 5, column 11 to row 7, column 73,
// written at column 13 of row 6; waits for one whole key and closes the box.
void message_box(const char* text);
