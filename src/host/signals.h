// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Termination signals (SIGTERM, SIGHUP, SIGINT) reach the program at its
// next safe point, never inside a signal handler.
#pragma once

namespace host {

// `handler` runs at the next safe point or wait after a termination signal.
void on_termination_signal(void (*handler)(int signo));

// Writes past the file-size limit (ulimit -f) and into a pipe whose reader
// has gone fail with EFBIG and EPIPE instead of ending the program
// (SIGXFSZ, SIGPIPE), so that each takes its caller's failure path: a log
// record cut back to whole records, a capture switched off with a message.
void ignore_write_signals();

// Runs the shutdown hooks and ends the process with the signal's
// conventional status.
[[noreturn]] void exit_by_signal(int signo);

}  // namespace host
