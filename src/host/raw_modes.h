// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The two raw modes a terminal device is put in, each written once:
//   a data line (a serial port, a USB adapter, a pseudo-terminal standing
//   in for one): every byte as it is both ways, 8 bits, no flow control,
//   the modem lines ignored for opening and reading;
//   the user's terminal as a keyboard: every key as its bytes, Ctrl-C and
//   Ctrl-D included, no echo, while output keeps its processing except that
//   a line feed only moves down (the renderer writes its own returns).
#pragma once

#include <termios.h>

namespace host {

void make_line_raw(termios& modes);
void make_keyboard_raw(termios& modes);
void make_line_feeds_plain(termios& modes);

}  // namespace host
