// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The framed main screen with its status line, and the clock.
#pragma once

#include "screen/screen_state.h"

inline int& clock_min = screen_state.clock_min;
inline int& clock_hour = screen_state.clock_hour;
inline char (&date_text)[10] = screen_state.date_text;
inline char (&time_text)[7] = screen_state.time_text;
extern const char* const month_names[12];

void draw_screen();
void draw_separator(int column);
void update_clock(int force);

// Puts `text` in the bottom frame line where the banner stands (a line that
// is down, say); an empty text or nullptr brings the banner back.
void show_notice(const char* text);
