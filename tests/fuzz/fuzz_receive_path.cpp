// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The receive path, PK-232 bytes to the operator's terminal: each byte, its
// top bit cleared as the main loop clears it, goes through the receive pane
// into the cell model, and the renderer draws the model into a terminal
// emulator (libvterm). Nothing from the air may act on the terminal: the
// emulator must recognise everything the renderer sends, must be asked for
// nothing but drawing (no title, no string sequences), and must end up
// showing exactly the model's glyphs and cursor.
//
// Only the renderer's public interface is used, so the check holds whatever
// sequences the renderer chooses to draw with.
#include <unistd.h>
#include <vterm.h>

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "machine/text_screen.h"
#include "screen/main_screen.h"
#include "screen/panes.h"
#include "screen/video.h"
#include "terminal/cp437.h"
#include "terminal/renderer.h"

namespace {

// Where the renderer writes: a file read back after every draw.
struct Terminal {
  std::FILE* out = nullptr;
  std::FILE* in = nullptr;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
};

int refuse_string(const char*, size_t, void*) {
  FUZZ_CHECK(!"the terminal was sent a string sequence");
  return 1;
}
int refuse_csi(const char*, const long*, int, const char*, char, void*) {
  FUZZ_CHECK(!"the terminal was sent a control sequence it does not know");
  return 1;
}
int refuse_control(unsigned char, void*) {
  FUZZ_CHECK(!"the terminal was sent a control code it does not know");
  return 1;
}
int refuse_termprop(VTermProp prop, VTermValue*, void*) {
  // Drawing needs the cursor's visibility and the screen modes, nothing more.
  FUZZ_CHECK(prop != VTERM_PROP_TITLE && prop != VTERM_PROP_ICONNAME);
  return 1;
}

Terminal& emulator() {
  static Terminal* t = [] {
    auto* made = new Terminal;
    setenv("TERM", "xterm-256color", 1);
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    std::setlocale(LC_CTYPE, "C.UTF-8");
    made->out = std::tmpfile();
    made->in = std::fopen("/dev/null", "r");
    FUZZ_CHECK(made->out != nullptr && made->in != nullptr);
    made->vt = vterm_new(machine::kRows, machine::kCols);
    vterm_set_utf8(made->vt, 1);
    made->screen = vterm_obtain_screen(made->vt);
    vterm_screen_enable_altscreen(made->screen, 1);
    vterm_screen_reset(made->screen, 1);
    FUZZ_CHECK(terminal::renderer_start(fileno(made->out)));
    return made;
  }();
  return *t;
}

// Everything the renderer wrote since the last call, into the emulator.
void pass_output(Terminal& t, bool checked) {
  std::fflush(t.out);
  const int fd = fileno(t.out);
  std::string bytes;
  char buf[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
  FUZZ_CHECK(::ftruncate(fd, 0) == 0);
  ::lseek(fd, 0, SEEK_SET);
  std::rewind(t.out);
  static const VTermScreenCallbacks watch = {nullptr, nullptr, nullptr, refuse_termprop};
  static const VTermParserCallbacks refuse = {nullptr,       refuse_control, refuse_string, refuse_csi,
                                              refuse_string, refuse_string,  nullptr};
  vterm_screen_set_callbacks(t.screen, checked ? &watch : nullptr, nullptr);
  vterm_screen_set_unrecognised_fallbacks(t.screen, checked ? &refuse : nullptr, nullptr);
  vterm_input_write(t.vt, bytes.data(), bytes.size());
}

// A colour as the emulator shows it: a palette index, or -1 for its default.
int colour_index(const VTermColor& c, bool fg) {
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -2;
}

// The palette index the PC's colour `cga` (blue first) has in ANSI order
// (red first); the received text's yellow on black is the default pair.
int ansi_index(int cga) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[cga & 7] + (cga & 8);
}

bool same_colour(int shown, int cga, int default_cga) {
  return shown == ansi_index(cga) || (shown == -1 && cga == default_cga);
}

void check_colours(const VTermScreenCell& shown, machine::ScreenCell held) {
  const int bg = (held.attr >> 4) & 7;
  FUZZ_CHECK(same_colour(colour_index(shown.bg, false), bg, 0));
  if (held.ch == ' ' || held.ch == 0) return;  // a blank shows in any foreground
  int fg = colour_index(shown.fg, true);
  if (shown.attrs.bold && fg >= 0 && fg < 8) fg += 8;
  FUZZ_CHECK(same_colour(fg, held.attr & 0x0F, 14));
}

// The emulator shows what the model holds, cell for cell, and its cursor;
// and it had nothing to answer.
void check_screen(Terminal& t) {
  FUZZ_CHECK(vterm_output_get_buffer_current(t.vt) == 0);
  for (int row = 0; row < machine::kRows; ++row) {
    for (int col = 0; col < machine::kCols; ++col) {
      VTermScreenCell shown;
      vterm_screen_get_cell(t.screen, VTermPos{row, col}, &shown);
      const uint8_t code = machine::cell_at(row, col).ch;
      const uint32_t want = code == 0 ? U' ' : terminal::cp437_to_unicode(code);
      const uint32_t got = shown.chars[0] == 0 ? U' ' : shown.chars[0];
      if (got != want) std::fprintf(stderr, "row %d col %d: U+%04X shown, U+%04X held\n", row, col, got, want);
      FUZZ_CHECK(got == want);
      check_colours(shown, machine::cell_at(row, col));
    }
  }
  VTermPos cursor;
  vterm_state_get_cursorpos(vterm_obtain_state(t.vt), &cursor);
  FUZZ_CHECK(cursor.row == machine::cursor_row() && cursor.col == machine::cursor_col());
}

void draw(Terminal& t) {
  terminal::renderer_draw();
  pass_output(t, true);
  check_screen(t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Terminal& t = emulator();
  pass_output(t, false);  // the renderer's start, before any check
  // Each input starts on a fresh main screen with the pane's cursor home.
  text_attr = ATTR_NORMAL;
  clrscr();
  draw_screen();
  rx_row = 18, rx_col = 2;
  draw(t);
  // A draw now and then in the middle, as the console's frames fall.
  constexpr size_t kFrame = 97;
  for (size_t i = 0; i < size; ++i) {
    rx_putc(data[i] & 0x7F);
    if (i % kFrame == kFrame - 1) draw(t);
  }
  draw(t);
  return 0;
}
