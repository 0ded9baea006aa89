// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The program's own waits and periods, shortened at run time: VESKA_TIME_SCALE
// (a number from 0.01 to 1, by default 1) multiplies every one of them (the
// network's heartbeat, a line's reconnection back-offs, the patience for an
// output or a peer, how long a notice shows), so that a test sees in a
// second what the operator sees in ten. What only times input or drawing
// (the key decoder's escape wait, the renderer's frames) keeps its length.
#pragma once

#include <chrono>

namespace host {

// The factor VESKA_TIME_SCALE gives, read once: 1 when it is unset or not a
// number from 0.01 to 1.
double time_scale();

// `wait` times the scale; never below a millisecond unless `wait` is.
std::chrono::steady_clock::duration scaled(std::chrono::steady_clock::duration wait);

}  // namespace host
