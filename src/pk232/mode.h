// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The station's operating mode and the names shown for it.
#pragma once

enum : int {
  MODE_ARQ = 0,
  MODE_LSB = 1,
  MODE_USB = 2,
  MODE_MORSE = 3,
  MODE_FM = 4,
  MODE_AM = 5,
  MODE_ASCII = 6,
  MODE_BAUDOT = 7,
  MODE_AMTOR = 8,
  MODE_PACKET = 9,
  MODE_ALIST = 10,
  MODE_FEC = 11,
  LABEL_RCVE = 12,
  LABEL_XMIT = 13,
};

// The operating state: the mode (MODE_ARQ to MODE_FEC) and whether typed
// text goes to the PK-232 (1, transmit mode) or nowhere (0). One object;
// each part keeps its own name.
struct OperatingState {
  int pk232_mode = MODE_ARQ;
  int xmit_mode = 0;
};
extern OperatingState operating_state;

inline int& pk232_mode = operating_state.pk232_mode;
inline int& xmit_mode = operating_state.xmit_mode;
extern const char* const pk232_mode_names[14];

void show_mode();
