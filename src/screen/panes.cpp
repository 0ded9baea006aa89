// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "screen/panes.h"

#include "screen/video.h"

namespace {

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
RxSink* rx_sink = nullptr;
const int* rx_sink_switches[2] = {&kSwitchOff, &kSwitchOff};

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
  rx_sink = sink;
  rx_sink_switches[0] = sink != nullptr ? &first_switch : &kSwitchOff;
  rx_sink_switches[1] = sink != nullptr ? &second_switch : &kSwitchOff;
}

// The copies come before the display, for every character.
void rx_putc(int c) {
  if ((*rx_sink_switches[0] | *rx_sink_switches[1]) != 0) rx_sink->take(c);
  if (c >= 32) return printable(rx_pane, c);
  switch (c) {
    case 7: console_bell(); break;
    case 8: back_space(rx_pane); break;
    case 10: new_line(rx_pane); break;
    default: break;  // carriage return, tab and the rest show nothing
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
