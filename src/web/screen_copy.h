// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The state of veska's screen as a terminal shows it (libvterm), kept so
// that a browser that joins, or one that fell behind, is sent the screen
// whole: one sequence that draws every cell, its colours and the cursor,
// and sets what veska set and its later bytes rely on (the scroll region
// and margins, the alternate screen, the cursor and keypad key modes).
#pragma once

#include <map>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace web {

// What the cells do not show, as veska's sequences set it.
struct TerminalModes {
  std::map<int, bool> dec;  // DEC private modes 1, 7, 47, 69, 1047, 1049
  int top = 0, bottom = 0;  // the scroll region, 1-based; 0 for the screen's edge
  int left = 0, right = 0;  // the left and right margins (with mode 69)
  bool keypad = false;  // application keypad (ESC =)
};

class ScreenCopy {
 public:
  explicit ScreenCopy(int rows = 25, int cols = 80);
  ~ScreenCopy();
  ScreenCopy(const ScreenCopy&) = delete;
  ScreenCopy& operator=(const ScreenCopy&) = delete;

  void feed(std::string_view bytes);
  // Draws the whole screen on a terminal of the same size from any state.
  std::string repaint() const;

 private:
  std::string row(int r) const;
  std::string modes() const;
  VTerm* vt_;
  VTermScreen* screen_;
  VTerm* modes_parser_;  // libvterm's parser alone, telling modes_
  int rows_, cols_;
  bool cursor_visible_ = true;
  TerminalModes modes_;
};

}  // namespace web
