// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The main loop's pass and its exit sequence.
#pragma once

// One pass: clock, at most one key, one PK-232 byte, one TS-440 byte.
// Returns 1 when the pass found nothing to do (the loop may then halt),
// 0 otherwise; never returns once Alt-F10 has run the exit sequence.
int main_pass();
// The main loop begins, the devices initialised: from now the PK-232 has
// kFirstAnswerSeconds to send its first byte before the bottom frame line
// asks whether it is on.
inline constexpr int kFirstAnswerSeconds = 5;
void main_loop_start();
// Milliseconds until the main loop has something due of its own (a
// notice to show or to take away), or -1 for nothing.
long main_loop_ms_to_due();
[[noreturn]] void exit_sequence();

// The end by Alt-F10 or Ctrl-C in a terminal too small for the screen: as
// the exit sequence, without a dialogue, exit status 0.
[[noreturn]] void end_from_small_terminal();

// The end on SIGTERM, SIGHUP or SIGINT: as the exit sequence, without a
// dialogue, then the signal's own exit status.
[[noreturn]] void end_on_signal(int signo);
