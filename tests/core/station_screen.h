// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// What the station tests read off veska's screen, and how they wait for it.
#pragma once

#include <chrono>
#include <string>

#include "harness/terminal.h"

namespace station_screen {

using namespace std::chrono_literals;

// Row 2 of the status line: SAVE from column 42, PRINT from 58.
inline std::string save_field(harness::Station& s) { return s.term().text_at(42, 2, 3); }
inline std::string print_field(harness::Station& s) { return s.term().text_at(58, 2, 3); }

// Waits until the terminal shows `expected` at (col, row).
inline bool shows(harness::Station& s, int col, int row, const std::string& expected) {
  for (int i = 0; i < 100; ++i) {
    s.term().settle(20ms, 200ms);
    if (s.term().text_at(col, row, static_cast<int>(expected.size())) == expected) return true;
  }
  return false;
}

// Waits until `text` shows nowhere on the screen.
inline bool gone(harness::Station& s, const std::string& text) {
  for (int i = 0; i < 100; ++i) {
    s.term().settle(20ms, 200ms);
    if (s.term().screen_text().find(text) == std::string::npos) return true;
  }
  return false;
}

}  // namespace station_screen
