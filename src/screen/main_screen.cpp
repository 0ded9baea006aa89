// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "screen/main_screen.h"

#include <cstdio>
#include <ctime>
#include <initializer_list>

#include "screen/notices.h"
#include "screen/video.h"

const char* const month_names[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

namespace {

void put_at(int col, int row, int c) {
  gotoxy(col, row);
  vid_putc(c);
}

void write_at(int col, int row, const char* text) {
  gotoxy(col, row);
  vid_puts(text);
}

constexpr int kBannerCol = 34;
constexpr const char* kBanner = "VESKA by QX0ZZ";
// A notice in the bottom frame line stands out from the frame around it.
constexpr int kAttrNotice = 0x0C;

void horizontal(int row) {
  for (int col = 2; col <= 79; ++col) put_at(col, row, 205);
}

void draw_frame() {
  put_at(1, 1, 201);
  horizontal(1);
  put_at(80, 1, 187);
  horizontal(3);
  horizontal(19);
  put_at(1, 25, 200);
  horizontal(25);
  put_at(80, 25, 188);
  for (int row = 2; row <= 24; ++row) {
    put_at(1, row, 186);
    put_at(80, row, 186);
  }
  for (int col : {21, 31, 47, 40, 55, 63, 73}) draw_separator(col);
  for (int row : {3, 19}) {
    put_at(1, row, 204);
    put_at(80, row, 185);
  }
}

void draw_labels() {
  struct Label {
    int col, row;
    const char* text;
  };
  static constexpr Label kLabels[] = {
      {6, 1, "FREQ"},     {25, 1, "QSO"},       {34, 1, "MODE"},           {42, 1, "SAVE"},
      {50, 1, "PTT"},     {57, 1, "PRINT"},     {66, 1, "DATE"},           {75, 1, "TIME"},
      {37, 3, "TEXT IN"}, {37, 19, "TEXT OUT"}, {kBannerCol, 25, kBanner},
  };
  for (const Label& l : kLabels) write_at(l.col, l.row, l.text);
}

}  // namespace

void draw_separator(int column) {
  put_at(column, 1, 203);
  put_at(column, 2, 186);
  put_at(column, 3, 202);
}

void draw_screen() {
  clrscr();
  for (int row = 1; row <= 24; ++row)
    for (int col = 1; col <= 80; ++col) put_at(col, row, ' ');
  text_attr = ATTR_FRAME;
  draw_frame();
  text_attr = ATTR_LABEL;
  draw_labels();
  text_attr = ATTR_NORMAL;
  write_at(42, 2, "OFF");
  write_at(58, 2, "OFF");
}

namespace {

// The second last converted, and the minute it was in.
struct ClockSeen {
  std::time_t second = -1;
  int min = -1;
};
ClockSeen clock_seen;

// The slow part of update_clock, once a second at most: the conversion,
// and the drawing when the minute (or the hour, for the date) changed.
// Kept out of line so that the pass of the main loop carries only the
// comparison.
[[gnu::noinline]] void convert_clock(std::time_t now, int force) {
  std::tm utc{};
  gmtime_r(&now, &utc);
  clock_seen.second = now;
  clock_seen.min = utc.tm_min;
  if (utc.tm_min == clock_min && force == 0) return;
  clock_min = utc.tm_min;
  if (force != 0 || utc.tm_hour != clock_hour) {
    clock_hour = utc.tm_hour;
    char text[32];
    std::snprintf(text, sizeof text, "%2d %3s %02d", utc.tm_mday, month_names[utc.tm_mon],
                  (utc.tm_year % 100 + 100) % 100);
    std::snprintf(date_text, sizeof date_text, "%.9s", text);
    write_at(64, 2, date_text);
  }
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02dZ", clock_hour, clock_min);
  std::snprintf(time_text, sizeof time_text, "%.6s", text);
  write_at(74, 2, time_text);
}

}  // namespace

// Redraws only when the minute changes (or when forced); the date only
// when the hour changes too, which covers midnight. Called on every pass of
// the main loop: within the second last seen, with the minute as it was
// then, there is nothing to convert, since the minute changes only with
// the second.
void update_clock(int force) {
  const std::time_t now = std::time(nullptr);
  if (force == 0 && now == clock_seen.second && clock_min == clock_seen.min) return;
  convert_clock(now, force);
}

// The bottom frame line is drawn again from the frame, then the notice or
// the banner; the pen and the cursor stay where the caller had them.
void show_notice(const char* text) {
  const int saved_attr = text_attr;
  const int saved_pos = vid_getpos();
  text_attr = ATTR_FRAME;
  horizontal(25);
  if (text == nullptr || *text == '\0') {
    text_attr = ATTR_LABEL;
    write_at(kBannerCol, 25, kBanner);
  } else {
    char shown[kNoticeWidth + 3];
    const int length = std::snprintf(shown, sizeof shown, " %.*s ", kNoticeWidth, text);
    text_attr = kAttrNotice;
    write_at(41 - length / 2, 25, shown);
  }
  text_attr = saved_attr;
  gotoxy(saved_pos % 256 + 1, saved_pos / 256 + 1);
}
