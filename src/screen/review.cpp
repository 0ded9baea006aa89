// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "screen/review.h"

#include <algorithm>
#include <cstdio>

#include "dos/console.h"
#include "screen/panes.h"
#include "screen/video.h"

namespace {

constexpr int kHeadingRow = 3, kFirstCol = 2, kLastCol = 79;
constexpr int kRows = 15;  // TEXT IN's rows 4 to 18

struct Review {
  bool open = false;
  long long bottom = 0;  // the line the view's bottom row shows
  long long shown_end = -1;  // rx_lines_ended() when the heading was drawn
  long long shown_bottom = -1;
  unsigned char frame[kLastCol - kFirstCol + 1] = {};  // the heading row as the main screen drew it
};
Review review;

// The view's bottom row shows at least the pane's first screenful, and no
// line older than the history keeps.
long long clamped(long long bottom) {
  const long long live = rx_lines_ended();
  const long long oldest = std::max(0LL, live - kRxHistoryLines + 1);
  const long long lowest = std::min(live, oldest + kRows - 1);
  return std::clamp(bottom, lowest, live);
}

void put(int col, int row, unsigned char c) {
  gotoxy(col, row);
  vid_putc(c);
}

void draw_heading() {
  const long long back = rx_lines_ended() - review.bottom;
  char text[80];
  std::snprintf(text, sizeof text, " TEXT IN: REVIEW, %lld LINE%s BACK (PGUP PGDN, ESC) ", back, back == 1 ? "" : "S");
  const int length = static_cast<int>(std::char_traits<char>::length(text));
  const int start = kFirstCol + (kLastCol - kFirstCol + 1 - length) / 2;
  const int saved = text_attr;
  for (int col = kFirstCol; col <= kLastCol; ++col) {
    text_attr = ATTR_FRAME;
    put(col, kHeadingRow, review.frame[col - kFirstCol]);
  }
  text_attr = ATTR_LABEL;
  for (int i = 0; i < length; ++i) put(start + i, kHeadingRow, static_cast<unsigned char>(text[i]));
  text_attr = saved;
}

void draw() {
  review.bottom = clamped(review.bottom);
  const int saved = text_attr;
  text_attr = ATTR_NORMAL;
  rx_draw_history(rx_lines_ended() - review.bottom);
  text_attr = saved;
  draw_heading();
  review.shown_end = rx_lines_ended();
  review.shown_bottom = review.bottom;
}

}  // namespace

bool review_open() { return review.open; }

void review_toggle() {
  if (!review.open) {
    for (int col = kFirstCol; col <= kLastCol; ++col) {
      gotoxy(col, kHeadingRow);
      review.frame[col - kFirstCol] = static_cast<unsigned char>(vid_getc());
    }
    review.open = true;
    review.bottom = rx_lines_ended();
    rx_hold(true);
    draw();
    console_mouse_wheel(true);
    return;
  }
  review.open = false;
  console_mouse_wheel(false);
  const int saved = text_attr;
  text_attr = ATTR_FRAME;
  for (int col = kFirstCol; col <= kLastCol; ++col) put(col, kHeadingRow, review.frame[col - kFirstCol]);
  // "TEXT IN" stands over the frame in the labels' colour.
  text_attr = ATTR_LABEL;
  gotoxy(37, kHeadingRow);
  vid_puts("TEXT IN");
  text_attr = saved;
  rx_hold(false);
}

void review_move(long long lines) {
  if (!review.open) return;
  review.bottom -= lines;
  draw();
}

void review_service() {
  if (!review.open) return;
  if (rx_lines_ended() == review.shown_end) return;
  // The view stays on its lines; only the heading's count grows, unless
  // they have left the history.
  if (clamped(review.bottom) != review.shown_bottom) {
    draw();
  } else {
    draw_heading();
    review.shown_end = rx_lines_ended();
  }
}
