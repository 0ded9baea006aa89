// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "screen/help.h"

#include <cstddef>

#include "screen/box.h"
#include "screen/video.h"

namespace {

struct Line {
  int row;
  const char* text;
};

constexpr Line kPlain[] = {
    {6, "     HELP FK"},       {7, "HELP -F1  F2- MODE"},  {8, "  CQ -F3  F4- QRZ "},
    {9, " LOG -F5  F6- CALL"}, {10, "FREQ -F7  F8- RCVE"}, {11, " CMD -F9 F10- XMIT"},
    {13, " Press Any Fn Key"}, {14, " for Help, ESC to"},  {15, "     to Exit"},
};
constexpr Line kCtrl[] = {
    {6, "  HELP CTL_FK"},      {7, "     -F1  F2-CLEAR XOFF"}, {8, "     -F3  F4-     "},
    {9, "     -F5  F6-     "}, {10, "     -F7  F8-     "},     {11, "     -F9 F10-     "},
    {13, " Press Any Fn Key"}, {14, " for Help, ESC to"},      {15, "     to Exit"},
};
constexpr Line kShift[] = {
    {6, "      HELP SHIFT_FK"},      {7, "  CLEAR -F1  F2- LETTERS"}, {8, " NORMAL -F3  F4- REVERSE"},
    {9, "BAUD 75 -F5  F6- BAUD 45"}, {10, "        -F7  F8- RCVE"},   {11, "        -F9 F10- XMIT"},
    {12, " Press Any Fn Key"},       {14, " for Help, ESC to"},       {15, "     to Exit"},
};
constexpr Line kAlt[] = {
    {6, "   HELP ALT_FK"},     {7, "     -F1  F2- DATA"},   {8, "     -F3  F4- EQUIP"},
    {9, "     -F5  F6- SAVE"}, {10, "     -F7  F8- PRINT"}, {11, "     -F9 F10- EXIT"},
    {13, " Press Any Fn Key"}, {14, " for Help, ESC to"},   {15, "     to Exit"},
};

// Blanks the inside of the open box, writes the page and returns the next
// key whole (an extended key as 256 + scan code, so it never counts as a
// page key and leaves nothing behind for the main loop).
template <std::size_t N>
int show_page(const Line (&lines)[N]) {
  vid_scroll(0, box_top, box_left, box_bottom - 2, box_right - 2);
  for (const Line& line : lines) {
    gotoxy(13, line.row);
    vid_puts(line.text);
  }
  return get_key();
}

}  // namespace

int help_fk() { return show_page(kPlain); }
int help_ctl_fk() { return show_page(kCtrl); }
int help_shift_fk() { return show_page(kShift); }
int help_alt_fk() { return show_page(kAlt); }

void show_help() {
  int key = '1';
  box_open(5, 5, 16, 39);
  for (;;) {
    switch (key) {
      case '1': key = help_fk(); continue;
      case '2': key = help_ctl_fk(); continue;
      case '3': key = help_shift_fk(); continue;
      case '4': key = help_alt_fk(); continue;
      default: break;
    }
    break;
  }
  box_close();
}
