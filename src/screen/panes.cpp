// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "screen/panes.h"

#include <cstring>

#include "screen/video.h"

namespace {

// TEXT IN's lines as the pane shows them, the last kRxHistoryLines kept:
// a ring of whole lines and the line being written.
struct RxHistory {
  char lines[kRxHistoryLines][kRxLineWidth];
  unsigned char lengths[kRxHistoryLines];
  long long done = 0;  // lines ended since the start
  char current[kRxLineWidth];
  int current_length = 0;
  bool held = false;  // the pane is not drawn on: the review shows the history
};
RxHistory rx_history;

void end_history_line() {
  RxHistory& h = rx_history;
  const int slot = static_cast<int>(h.done % kRxHistoryLines);
  std::memcpy(h.lines[slot], h.current, static_cast<size_t>(h.current_length));
  h.lengths[slot] = static_cast<unsigned char>(h.current_length);
  ++h.done;
  h.current_length = 0;
}

inline void history_char(int c) {
  RxHistory& h = rx_history;
  h.current[h.current_length++] = static_cast<char>(c);
  if (h.current_length == kRxLineWidth) end_history_line();  // the pane wraps here too
}

struct Pane {
  int& row;
  int& col;
  int bottom;  // writing row, cursor coordinates
  int scroll_top;  // scroll rectangle rows, BIOS coordinates
  int scroll_bottom;
};

// Constants, so that the cursors' addresses and the limits are known where
// a character is written.
constexpr Pane rx_pane{rx_row, rx_col, 18, 3, 17};
constexpr Pane tx_pane{tx_row, tx_col, 24, 19, 23};

// The receive pane's sink and its switches: with no sink both are off.
constexpr int kSwitchOff = 0, kSwitchOn = 1;
struct RxSinkState {
  RxSink* sink = nullptr;
  const int* switches[2] = {&kSwitchOff, &kSwitchOff};
};
RxSinkState rx_sink_state;

void new_line(const Pane& p) {
  vid_scroll(1, p.scroll_top, 1, p.scroll_bottom, 78);
  p.col = 2;
}

void back_space(const Pane& p) {
  if (p.col <= 2) return;
  --p.col;
  gotoxy(p.col, p.row);
  vid_putc(' ');
}

// Printable: written where the pane's cursor is; the 78th character of a row
// moves the pane up at once. Inline in each pane's own routine, with that
// pane's constants: nearly every received character comes this way.
[[gnu::always_inline]] inline void printable(const Pane& p, int c) {
  const int col = p.col;  // a copy: the cell writes could alias the pane's cursor
  gotoxy(col, p.row);
  vid_putc(c);
  p.col = col + 1;
  if (p.col > 79) {
    p.col = 2;
    ++p.row;
    if (p.row > p.bottom) {
      vid_scroll(1, p.scroll_top, 1, p.scroll_bottom, 78);
      p.row = p.bottom;
    }
  }
}

}  // namespace

void rx_set_sink(RxSink* sink) { rx_set_sink(sink, kSwitchOn, kSwitchOn); }

void rx_set_sink(RxSink* sink, const int& first_switch, const int& second_switch) {
  rx_sink_state.sink = sink;
  rx_sink_state.switches[0] = sink != nullptr ? &first_switch : &kSwitchOff;
  rx_sink_state.switches[1] = sink != nullptr ? &second_switch : &kSwitchOff;
}

// The copies come before the display, for every character.
// The history follows the pane line for line; while it is held, only the
// history (and the copies) take the character.
void rx_putc(int c) {
  if ((*rx_sink_state.switches[0] | *rx_sink_state.switches[1]) != 0) rx_sink_state.sink->take(c);
  if (c >= 32) {
    history_char(c);
    if (!rx_history.held) printable(rx_pane, c);
    return;
  }
  switch (c) {
    case 7: console_bell(); break;
    case 8:
      if (rx_history.current_length > 0) --rx_history.current_length;
      if (!rx_history.held) back_space(rx_pane);
      break;
    case 10:
      end_history_line();
      if (!rx_history.held) new_line(rx_pane);
      break;
    default: break;  // carriage return, tab and the rest show nothing
  }
}

long long rx_lines_ended() { return rx_history.done; }

bool rx_history_line(long long n, std::string& text) {
  const RxHistory& h = rx_history;
  if (n == h.done) {
    text.assign(h.current, static_cast<size_t>(h.current_length));
    return true;
  }
  if (n < 0 || n > h.done || n < h.done - kRxHistoryLines) return false;
  const int slot = static_cast<int>(n % kRxHistoryLines);
  text.assign(h.lines[slot], h.lengths[slot]);
  return true;
}

void rx_hold(bool hold) {
  if (rx_history.held == hold) return;
  rx_history.held = hold;
  if (hold) return;
  // The live pane again: its last lines as they came meanwhile.
  rx_draw_history(0);
  rx_row = rx_pane.bottom;
  rx_col = 2 + rx_history.current_length;
}

void rx_draw_history(long long back) {
  const int rows = rx_pane.bottom - 3;  // rows 4 to 18
  std::string text;
  for (int i = 0; i < rows; ++i) {
    const long long n = rx_history.done - back - (rows - 1 - i);
    if (!rx_history_line(n, text)) text.clear();
    for (int col = 0; col < kRxLineWidth; ++col) {
      gotoxy(2 + col, 4 + i);
      vid_putc(col < static_cast<int>(text.size()) ? static_cast<unsigned char>(text[col]) : ' ');
    }
  }
}

void tx_putc(int c) {
  text_attr = ATTR_SENT;
  if (c >= 32) {
    printable(tx_pane, c);
  } else {
    switch (c) {
      case 7: console_bell(); break;
      case 8: back_space(tx_pane); break;
      case 13: new_line(tx_pane); break;
      default: break;  // line feed and the rest show nothing
    }
  }
  text_attr = ATTR_NORMAL;
}

// String characters go on as signed bytes, so codes 128-255 show nothing.
void tx_puts(const char* s) {
  for (; *s != '\0'; ++s) tx_putc(static_cast<signed char>(*s));
}

void rx_puts(const char* s) {
  for (; *s != '\0'; ++s) rx_putc(static_cast<signed char>(*s));
}
