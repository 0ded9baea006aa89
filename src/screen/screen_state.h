// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The screen's state, as the program starts with it: the pen, the open
// box, the status line's clock and the two panes' cursors. One object, so
// that a test starts from the program's first screen state with
// `screen_state = {}`; each part keeps its own name beside its routines
// (text_attr in video.h, box_top in box.h, ...).
#pragma once

struct ScreenState {
  int text_attr = 14;  // ATTR_NORMAL
  int box_top = 0, box_left = 0, box_bottom = 0, box_right = 0;
  int clock_min = 99;  // matches no real minute: the first update always draws
  int clock_hour = 0;
  char date_text[10] = "27 JUN 87";
  char time_text[7] = "00:00Z";
  int rx_row = 18, rx_col = 2, tx_row = 24, tx_col = 2;
};

extern ScreenState screen_state;
