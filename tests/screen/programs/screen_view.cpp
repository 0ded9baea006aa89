// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// A small program for the screen's terminal tests: draws the main screen and
// then, by its argument, shows the help box, every byte in the receive
// pane, every code as a cell with a row of colours, each key it reads, or
// the text typed into it in the panes;
// "throw" ends it by an exception. It ends on Alt-F10, clearing the screen
// first as the station program does.
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "dos/console.h"
#include "host/signals.h"
#include "screen/box.h"
#include "screen/help.h"
#include "screen/main_screen.h"
#include "screen/panes.h"
#include "screen/video.h"

namespace {

constexpr int kAltF10 = 256 + 113;

// Each key as "<code> " in the receive pane, extended keys as "X<scan> ".
void echo_keys() {
  for (;;) {
    const int key = get_key();
    if (key == kAltF10) {
      clrscr();
      return;
    }
    char text[16];
    std::snprintf(text, sizeof text, key >= 256 ? "X%d " : "%d ", key >= 256 ? key - 256 : key);
    rx_puts(text);
  }
}

// Codes 0-255 through vid_putc, 64 to a row from (2, 4); then row 8 has
// the sixteen foregrounds on black, row 9 the eight backgrounds under
// white, and (2, 10) a blinking yellow cell.
void all_glyphs() {
  for (int c = 0; c < 256; ++c) {
    gotoxy(2 + c % 64, 4 + c / 64);
    vid_putc(c);
  }
  for (int a = 0; a < 16; ++a) {
    text_attr = a;
    gotoxy(2 + a, 8);
    vid_putc('A');
  }
  for (int b = 0; b < 8; ++b) {
    text_attr = b << 4 | 15;
    gotoxy(2 + b, 9);
    vid_putc('B');
  }
  text_attr = 0x8E;
  gotoxy(2, 10);
  vid_putc('C');
  text_attr = ATTR_NORMAL;
  gotoxy(2, 12);
  vid_puts("DONE");
}

// Typed text into the receive pane, or with Ctrl-T switched over, into the
// transmit pane: the panes' scrolling as the test types it.
void type_into_panes() {
  constexpr int kCtrlT = 20;
  bool transmit = false;
  for (;;) {
    const int key = get_key();
    if (key == kAltF10) {
      clrscr();
      return;
    }
    if (key == kCtrlT) {
      transmit = !transmit;
    } else if (key < 256) {
      transmit ? tx_putc(key) : rx_putc(key);
    }
  }
}

void all_bytes() {
  for (int c = 0; c < 256; ++c) rx_putc(c);
  rx_puts("\nDONE");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "main";
  // A termination signal ends it as it ends the station program.
  host::on_termination_signal([](int signo) { host::exit_by_signal(signo); });
  console_start();
  draw_screen();
  update_clock(1);
  if (mode == "help") {
    show_help();
    rx_puts("CLOSED");
  } else if (mode == "bytes") {
    all_bytes();
  } else if (mode == "glyphs") {
    all_glyphs();
  } else if (mode == "panes") {
    type_into_panes();
    console_stop();
    return 0;
  } else if (mode == "throw") {
    get_key();
    throw std::runtime_error("a fault nobody caught");
  }
  echo_keys();
  console_stop();
  return 0;
}
