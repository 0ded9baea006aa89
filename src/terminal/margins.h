// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Left and right margins (DECLRMM, DEC private mode 69) as a feature of the
// terminal: where it has them, a pane's rectangle scrolls alone and its
// frame never moves. No terminfo entry says so; the terminal is asked
// (DECRQM), and its answer comes with the keys (the key decoder takes it as
// a mode report). Only a terminal that offers them gets the sequences that
// use them, added to its abilities.
#pragma once

#include "terminal/terminfo.h"

namespace terminal {

// The question: DECRQM for mode 69.
inline constexpr int kMarginsMode = 69;
inline constexpr const char* kMarginsProbe = "\x1b[?69$p";

// Whether the terminal's state for mode 69 in its answer offers margins:
// 1 or 3 set, 2 reset (either way it has them); 0 (unknown) or 4 (fixed
// off) it has none to offer.
bool margins_offered(int state);

// Adds the margins' sequences to `caps`: on (Enmg), off (Dsmg) and the
// margins from one column to another, counted from 0 (Cmg).
void add_margins(Terminfo& caps);

}  // namespace terminal
