// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "host/raw_modes.h"

namespace host {

void make_line_raw(termios& modes) {
  cfmakeraw(&modes);
  modes.c_cflag |= CLOCAL | CREAD;
  // cfmakeraw() leaves hardware flow control, IXOFF and IXANY as they were, so they are cleared
  // here.
  modes.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // A blocking read returns as soon as one byte is there, with no timer.
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
}

void make_keyboard_raw(termios& modes) {
  modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  modes.c_cflag |= CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
}

// OPOST is left alone, so other output processing goes on.
void make_line_feeds_plain(termios& modes) { modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR | OCRNL | ONLRET); }

}  // namespace host
