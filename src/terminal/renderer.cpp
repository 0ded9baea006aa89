// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "terminal/renderer.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/power_on.h"
#include "machine/text_screen.h"
#include "terminal/margins.h"
#include "terminal/terminal_writer.h"

namespace terminal {
namespace {

// How long the way out waits for a terminal to take the bytes that give
// it back; one that reads nothing does not hold the end.
constexpr auto kLeaveWait = std::chrono::milliseconds(300);

struct RendererState {
  TerminalWriter term;
  int fd = -1;
  bool active = false;
  bool painted = false;  // the whole screen drawn since start or resize
  bool notice_shown = false;  // the too-small notice, for the size it names
  uint64_t drawn_version = 0;
};

host::PoweredOn<RendererState> the_renderer;

RendererState& state() { return the_renderer.part; }

// CGA colour order (blue first) onto ANSI order (red first).
uint8_t ansi_colour(int cga) {
  static constexpr uint8_t kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return static_cast<uint8_t>(kAnsi[cga & 7] + (cga & 8));
}

// A blank shows the same in any foreground colour.
bool is_blank(uint8_t ch) { return ch == ' ' || ch == 0; }

// The received text's colours, bright yellow on black: a blank on black is
// shown in them whatever its foreground, so that rows a pane scrolls in and
// the text written into them need no colour change.
constexpr int kTextFg = 14, kTextBg = 0;

// How a cell of the grid looks on this terminal.
Look look_of(machine::ScreenCell cell, int colours) {
  Look look;
  int fg = cell.attr & 0x0F;
  const int bg = (cell.attr >> 4) & 0x07;
  const bool blink = (cell.attr & 0x80) != 0;
  look.code = is_blank(cell.ch) ? ' ' : cell.ch;
  look.flags = blink ? Look::kBlink : 0;
  if (colours == 0) {
    if (fg & 8) look.flags |= Look::kBold;
    if (bg != 0) look.flags |= Look::kReverse;
    return look;
  }
  if (bg == kTextBg && !blink && is_blank(cell.ch)) fg = kTextFg;
  // Where bright is bold, except for the blanks that take the text colour.
  if (colours < 16 && (fg & 8)) {
    fg &= 7;
    if (!(bg == kTextBg && !blink && is_blank(cell.ch))) look.flags |= Look::kBold;
  }
  look.fg = ansi_colour(fg);
  look.bg = ansi_colour(bg);
  return look;
}

Look blank_look() { return look_of(machine::ScreenCell{' ', kTextFg | kTextBg << 4}, state().term.colours()); }

bool big_enough() { return state().term.rows() >= machine::kRows && state().term.cols() >= machine::kCols; }

// Sends what the writer holds; after output the terminal never took, the
// next draw paints everything again.
void send() {
  RendererState& s = state();
  s.term.flush(s.fd);
  if (s.term.take_dropped()) s.painted = s.notice_shown = false;
}

// Drawn once for each size: the text that flows meanwhile changes nothing
// on it.
void draw_notice() {
  RendererState& s = state();
  TerminalWriter& t = s.term;
  s.painted = false;
  if (s.notice_shown) return;
  char text[80];
  std::snprintf(text, sizeof text, "VESKA needs an %dx%d terminal; this one is %dx%d", machine::kCols, machine::kRows,
                t.cols(), t.rows());
  t.clear(blank_look());
  Look look = blank_look();
  for (int i = 0; text[i] != '\0' && i < t.cols(); ++i) {
    look.code = static_cast<uint8_t>(text[i]);
    t.put(0, i, look);
  }
  send();
  s.notice_shown = true;
}

// The grid's scrolls, done by the terminal where that is cheaper than
// drawing the rows again.
void replay_scrolls() {
  const machine::ScrollRecord* records = machine::pending_scrolls();
  const Look blank = blank_look();
  for (int i = 0; i < machine::pending_scroll_count(); ++i) {
    const machine::ScrollRecord& r = records[i];
    state().term.scroll(Rect{r.top, r.left, r.bottom, r.right}, r.count, blank);
  }
  machine::clear_pending_scrolls();
}

// The cells of `row` from `first` to `last` that the terminal does not show
// as `want` has them.
void draw_span(int row, int first, int last, const Look* want) {
  TerminalWriter& t = state().term;
  for (int col = first; col <= last; ++col) {
    Look have;
    if (!t.known(row, col, &have) || !(have == want[col])) t.put(row, col, want[col]);
  }
}

// Where the changed cells at the end of `row` begin (kCols: none).
int changed_tail(int row, const Look* want) {
  const TerminalWriter& t = state().term;
  int start = machine::kCols;
  Look have;
  while (start > 0 && !(t.known(row, start - 1, &have) && have == want[start - 1])) --start;
  return start;
}

void draw_cells() {
  const TerminalWriter& t = state().term;
  const int colours = t.colours();
  Look want[machine::kCols];
  for (int row = 0; row < machine::kRows; ++row) {
    for (int col = 0; col < machine::kCols; ++col) want[col] = look_of(machine::cell_at(row, col), colours);
    // A glyph in the terminal's last column leaves the cursor waiting to
    // wrap, from where a carriage return is the cheap way on: that part of
    // the row goes first (a pane's new row: its right frame, then its left,
    // and the cursor stands where the text goes).
    const int tail = t.cols() == machine::kCols ? changed_tail(row, want) : machine::kCols;
    if (tail > 0 && tail < machine::kCols) {
      draw_span(row, tail, machine::kCols - 1, want);
      draw_span(row, 0, tail - 1, want);
    } else {
      draw_span(row, 0, machine::kCols - 1, want);
    }
  }
}

void read_size(int fd) {
  winsize ws{};
  int rows = machine::kRows, cols = machine::kCols;
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
  }
  state().term.set_size(rows, cols);
  state().painted = false;
  state().notice_shown = false;
}

}  // namespace

bool renderer_can_draw(int fd, std::string& error) {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || Terminfo::places_cursor(term, fd) != Terminfo::kCannot) return true;
  error = "TERM=" + std::string(term).substr(0, 60) + " cannot place the cursor (its terminfo entry has no cup)";
  return false;
}

bool renderer_start(int fd) {
  RendererState& s = state();
  if (s.active) return true;
  const char* codeset = nl_langinfo(CODESET);
  const bool utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  // A TERM that is unset or names no known terminal would leave the
  // operator without a screen: take it for the xterm family we support.
  if (!s.term.load(std::getenv("TERM"), fd, utf8) && !s.term.load("xterm", fd, utf8)) return false;
  s.fd = fd;
  s.active = true;
  read_size(fd);
  s.term.enter();
  renderer_draw(true);
  return true;
}

void renderer_stop() {
  RendererState& s = state();
  if (!s.active) return;
  s.term.leave();
  const auto until = std::chrono::steady_clock::now() + kLeaveWait;
  while (!s.term.flush(s.fd) && std::chrono::steady_clock::now() < until) {
    pollfd p{s.fd, POLLOUT, 0};
    (void)::poll(&p, 1, 20);
  }
  s.term.unload();
  s.active = false;
  s.fd = -1;
}

bool renderer_active() { return state().active; }

bool renderer_fits() { return !state().active || big_enough(); }

int renderer_fd() { return state().active ? state().fd : -1; }

bool renderer_holding() { return state().active && state().term.holding(); }

void renderer_send() {
  if (state().active) send();
}

void renderer_probe_margins() {
  RendererState& s = state();
  if (!s.active) return;
  s.term.raw(kMarginsProbe);
  send();
}

void renderer_margins_answer(int answer) {
  RendererState& s = state();
  if (!s.active || s.term.margins()) return;
  if (!margins_offered(answer)) return;
  s.term.use_margins(true);
  // Setting the margins homed the cursor.
  if (s.painted) s.term.move_to(machine::cursor_row(), machine::cursor_col());
  send();
}

void renderer_draw(bool all, bool place_cursor) {
  RendererState& s = state();
  if (!s.active) return;
  if (!big_enough()) {
    draw_notice();
    return;
  }
  TerminalWriter& t = s.term;
  if (all || !s.painted) {
    t.clear(blank_look());
    machine::clear_pending_scrolls();
    s.painted = true;
  } else if (s.drawn_version == machine::screen_version()) {
    if (place_cursor) renderer_place_cursor();
    return;
  }
  replay_scrolls();
  draw_cells();
  s.drawn_version = machine::screen_version();
  if (place_cursor) {
    t.move_to(machine::cursor_row(), machine::cursor_col());
    t.show_cursor();
  } else {
    t.hide_cursor();
  }
  send();
}

void renderer_place_cursor() {
  RendererState& s = state();
  if (!s.active || !big_enough() || !s.painted) return;
  s.term.move_to(machine::cursor_row(), machine::cursor_col());
  s.term.show_cursor();
  send();
}

void renderer_resized(int out_fd) {
  if (!state().active) return;
  read_size(out_fd);
  renderer_draw(true);
}

void renderer_bell() {
  RendererState& s = state();
  if (!s.active) return;
  s.term.ring_bell();
  send();
}

void renderer_mouse(bool on) {
  RendererState& s = state();
  if (!s.active) return;
  s.term.use_mouse(on);
  send();
}

const Terminfo* renderer_terminfo() { return state().active ? &state().term.terminfo() : nullptr; }

std::string renderer_reset_sequence() {
  if (!state().active) return {};
  return state().term.reset_sequence();
}

}  // namespace terminal
