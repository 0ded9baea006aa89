// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Signals reach the program at its next safe point or wait, never inside a
// signal handler: every signal the program takes goes through one
// self-pipe, whose handler only writes the signal's number. (The fatal
// signals, after which nothing runs, give the terminal back in their own
// handler: terminal/session.cpp.)
#pragma once

namespace host {

// `handler` runs at the next safe point or wait after `signo` arrived;
// signals that come together are handled once each. Installed once for
// the process, a later call replaces the handler.
void on_signal(int signo, void (*handler)(int signo));

// The same for the termination signals (SIGTERM, SIGHUP, SIGINT); of those
// that come together, the first alone is handled.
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
