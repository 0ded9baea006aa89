// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "screen/help.h"

#include <cstddef>
#include <cstdio>
#include <iterator>
#include <string>

#include "screen/box.h"
#include "screen/video.h"

namespace {

struct Line {
  int row;
  const char* text;
};

// The column where the pages' lines start.
constexpr int kTextCol = 13;

constexpr Line kPlain[] = {
    {6, "     HELP FK"},       {7, "HELP -F1  F2- MODE"},  {8, "  CQ -F3  F4- QRZ "},
    {9, " LOG -F5  F6- CALL"}, {10, "FREQ -F7  F8- RCVE"}, {11, " CMD -F9 F10- XMIT"},
};
constexpr Line kShift[] = {
    {6, "      HELP SHIFT_FK"},      {7, "  CLEAR -F1  F2- LETTERS"}, {8, " NORMAL -F3  F4- REVERSE"},
    {9, "BAUD 75 -F5  F6- BAUD 45"}, {10, " REVIEW -F7  F8- RCVE"},   {11, "        -F9 F10- XMIT"},
};
constexpr Line kAlt[] = {
    {6, "   HELP ALT_FK"},     {7, "     -F1  F2- DATA"},   {8, "     -F3  F4- EQUIP"},
    {9, "     -F5  F6- SAVE"}, {10, "     -F7  F8- PRINT"}, {11, "     -F9 F10- EXIT"},
};
// Every page ends alike: which digit shows which page, and the way out.
constexpr Line kFooter[] = {
    {13, " 1 FK 2 CTL 3 SHIFT 4 ALT"},
    {14, " Press 1-4 for a Page,"},
    {15, " ESC to Exit"},
};

// The Ctrl page's labels, Ctrl-F1 to Ctrl-F10: Ctrl-F2's is fixed, the
// others are the operator's messages'.
std::string ctrl_labels[10] = {"", "CLEAR XOFF"};

void write_lines(const Line* lines, std::size_t count, int col) {
  for (std::size_t i = 0; i < count; ++i) {
    gotoxy(col, lines[i].row);
    vid_puts(lines[i].text);
  }
}

// Blanks the inside of the open box, writes the page and its footer and
// returns the next key whole (an extended key as 256 + scan code, so it
// never counts as a page key and leaves nothing behind for the main loop).
template <std::size_t N>
int show_page(const Line (&lines)[N]) {
  vid_scroll(0, box_top, box_left, box_bottom - 2, box_right - 2);
  write_lines(lines, N, kTextCol);
  write_lines(kFooter, std::size(kFooter), kTextCol);
  return get_key();
}

// A Ctrl row: the odd key's label right-aligned before its "-F", the even
// key's after its "-" (Ctrl-F2's directly, as the page has always had it).
// The "-F" stands at column 18, as on the other pages.
std::string ctrl_row(int odd) {
  char text[64];
  std::snprintf(text, sizeof text, "%*s -F%d %sF%d-%s%s", kHelpLabelWidth, ctrl_help_label(odd).c_str(), odd,
                odd < 9 ? " " : "", odd + 1, odd == 1 ? "" : " ", ctrl_help_label(odd + 1).c_str());
  return text;
}

}  // namespace

void set_ctrl_help_label(int n, const char* label) {
  if (n >= 1 && n <= 10 && n != 2) ctrl_labels[n - 1] = label != nullptr ? label : "";
}

std::string ctrl_help_label(int n) {
  if (n < 1 || n > 10) return "";
  const std::string& label = ctrl_labels[n - 1];
  return n == 2 ? label : label.substr(0, kHelpLabelWidth);
}

int help_fk() { return show_page(kPlain); }

int help_ctl_fk() {
  std::string rows[5];
  for (int i = 0; i < 5; ++i) rows[i] = ctrl_row(2 * i + 1);
  vid_scroll(0, box_top, box_left, box_bottom - 2, box_right - 2);
  gotoxy(kTextCol, 6);
  vid_puts("  HELP CTL_FK");
  for (int i = 0; i < 5; ++i) {
    gotoxy(kTextCol + 4 - kHelpLabelWidth, 7 + i);
    vid_puts(rows[i].c_str());
  }
  write_lines(kFooter, std::size(kFooter), kTextCol);
  return get_key();
}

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
