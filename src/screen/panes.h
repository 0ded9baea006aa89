// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The receive pane ("TEXT IN", rows 4-18) and the transmit pane ("TEXT OUT",
// rows 20-24), teleprinters whose paper is the pane.
#pragma once

#include <string>

#include "screen/screen_state.h"

// The panes' cursors: where the next character goes.
inline int& rx_row = screen_state.rx_row;
inline int& rx_col = screen_state.rx_col;
inline int& tx_row = screen_state.tx_row;
inline int& tx_col = screen_state.tx_col;

void rx_putc(int c);

// TEXT IN's history: the last kRxHistoryLines lines as the pane showed
// them (kRxLineWidth characters at most), and the line being written.
inline constexpr int kRxHistoryLines = 2000;
inline constexpr int kRxLineWidth = 78;
// Lines ended since the start (a line feed, or a full row); the line being
// written is line number rx_lines_ended().
long long rx_lines_ended();
// Line `n` (0 the first), or false once it is no longer kept.
bool rx_history_line(long long n, std::string& text);
// While held, received text goes into the history (and the copies) but not
// onto the pane; released, the pane shows its last lines as they came.
void rx_hold(bool hold);
// Draws TEXT IN's rows 4 to 18 from the history, `back` lines up from the
// line being written.
void rx_draw_history(long long back);
void tx_putc(int c);
void tx_puts(const char* s);
void rx_puts(const char* s);

// Where the receive pane hands every character it is given, before it
// shows it, control codes included: the copies to the save file and the
// printer, which the layer above owns and sets here. The sink must not draw
// or wait for the operator; a failure it meets is for its owner to report
// later.
class RxSink {
 public:
  virtual void take(int c) = 0;

 protected:
  ~RxSink() = default;
};

// The sink takes every character. nullptr: no copies.
void rx_set_sink(RxSink* sink);
// The sink takes a character only while one of its two switches is on.
// The pane reads them itself, on every character, so that a switch set
// anywhere counts from the next character, and a sink with both off costs
// a received character one test and no call.
void rx_set_sink(RxSink* sink, const int& first_switch, const int& second_switch);
