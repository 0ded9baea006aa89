// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// A clean screen for each test: blank cells, cursor home, the pens and pane
// cursors at their start values, no capture sink.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "machine/text_screen.h"
#include "screen/panes.h"
#include "screen/video.h"

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clrscr();
    screen_state = {};
    rx_set_sink(nullptr);
  }

  // Cursor coordinates (column 1-80, row 1-25), as the program names cells.
  static int ch(int col, int row) { return machine::cell_at(row - 1, col - 1).ch; }
  static int attr(int col, int row) { return machine::cell_at(row - 1, col - 1).attr; }
  static std::string text(int col, int row, int len) {
    std::string s;
    for (int i = 0; i < len; ++i) s += static_cast<char>(ch(col + i, row));
    return s;
  }
  static int cursor_col() { return machine::cursor_col() + 1; }
  static int cursor_row() { return machine::cursor_row() + 1; }
};
