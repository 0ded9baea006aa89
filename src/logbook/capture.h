// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The copies of received text: capture to the save file (Alt-F6) and the
// printer echo (Alt-F8). The receive pane hands every character to the
// capture sink installed here; this is the only place that writes the two
// streams (save_fp, print_fp) and switches save_on and print_on.
//
// Nothing the operator was told is saved is lost without a word: every
// write, flush and close is checked, and what the streams hold reaches the
// file or the printer within a second. A copy that fails is switched off
// and the operator told, but never from inside the receive path: the sink
// only notes the failure, and capture_service(), which the main loop calls
// between passes, switches the copy off and shows the message.
#pragma once

#include <cstdio>
#include <string>

// The switches and their streams. save_fp is open while save_on is set;
// print_fp is opened at start-up (nullptr: no printer) and stays open.
// One object; each part keeps its own name.
struct CaptureState {
  int save_on = 0;
  int print_on = 0;
  FILE* save_fp = nullptr;
  FILE* print_fp = nullptr;
};
extern CaptureState capture_state;

inline int& save_on = capture_state.save_on;
inline int& print_on = capture_state.print_on;
inline FILE*& save_fp = capture_state.save_fp;
inline FILE*& print_fp = capture_state.print_fp;

// Makes the capture sink the receive pane's.
void capture_install();

// The Alt-F6 and Alt-F8 actions: each switch to its other state, shown on
// the status line.
int capture_toggle_save();
int capture_toggle_print();

// Flushes what has waited for a second, and acts on a failure met since
// the last call: the copy goes off and the operator is told. The main loop
// calls it on every pass; it costs nothing while neither copy holds text.
void capture_service();
// Flushes everything held now, before a key's action; a failure is only
// noted, for the action or the next capture_service to tell.
void capture_flush();
// Milliseconds until capture_service has a flush to make, or -1 when no
// text waits: an idle station then sleeps as long as it likes.
long capture_ms_to_flush();

// At the end of the program: the save file and the printer flushed and
// closed, within the way out's budget (host/events.h). What a copy's output
// did not take is dropped; the result says so, a line for each copy, for
// standard error once the terminal is given back (no dialogue holds the
// end).
std::string capture_close();
