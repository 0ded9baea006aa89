// The station's operating mode and the names shown for it.
#pragma once

enum : int {
  MODE_ARQ = 0, MODE_LSB = 1, MODE_USB = 2, MODE_MORSE = 3, MODE_FM = 4, MODE_AM = 5,
  MODE_ASCII = 6, MODE_BAUDOT = 7, MODE_AMTOR = 8, MODE_PACKET = 9, MODE_ALIST = 10,
  MODE_FEC = 11, LABEL_RCVE = 12, LABEL_XMIT = 13,
};

extern int pk232_mode;
// 1 while typed text goes to the PK-232 (transmit mode), else 0.
extern int xmit_mode;
extern const char* const pk232_mode_names[14];

void show_mode();
