#include "platform/renderer.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/console_cells.h"
#include "platform/cp437.h"

// Last: its capability macros (lines, columns, ...) would rename words in
// the headers above.
#include <term.h>

namespace console {
namespace {

constexpr char kTooSmall[] = "VESKA needs an 80x25 terminal";

struct RendererState {
  SCREEN* screen = nullptr;
  bool utf8 = false;
  int colours = 0;          // 0 none, 8, or 16 and more
  bool shadow_valid = false;
  std::array<std::array<ScreenCell, kCols>, kRows> shadow{};
  uint64_t drawn_version = 0;
};

RendererState& state() {
  static RendererState s;
  return s;
}

// CGA colour order (blue first) onto ANSI order (red first).
short ansi_colour(int cga) {
  static constexpr short kAnsi[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                     COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  return static_cast<short>(kAnsi[cga & 7] + (cga & 8));
}

short pair_for(int fg, int bg) { return static_cast<short>(1 + fg * 8 + bg); }

// The received text's colours, bright yellow on black, are ncurses' pair 0:
// every refresh ends by putting the terminal back in pair 0, and the next
// character of received text then needs no colour change at all.
constexpr int kPairZeroFg = 14, kPairZeroBg = 0;

void set_up_colours() {
  RendererState& s = state();
  s.colours = 0;
  if (!has_colors() || start_color() == ERR) return;
  const bool bright = COLORS >= 16 && COLOR_PAIRS > 128;
  s.colours = bright ? 16 : 8;
  // Where bright is bold, pair 0 holds the plain colour and bold is added.
  assume_default_colors(ansi_colour(bright ? kPairZeroFg : kPairZeroFg & 7), ansi_colour(kPairZeroBg));
  for (int fg = 0; fg < 16; ++fg) {
    if (!bright && fg >= 8) break;
    for (int bg = 0; bg < 8; ++bg) init_pair(pair_for(fg, bg), ansi_colour(fg), ansi_colour(bg));
  }
}

// A blank shows the same in any foreground colour.
bool is_blank(uint8_t ch) { return ch == ' ' || ch == 0; }

// The ncurses attributes and colour pair of a cell. A blank on black is
// drawn in pair 0 whatever its foreground, so that rows a pane scrolls in
// cost no colour changes.
void style_of(ScreenCell cell, attr_t* attrs, short* pair) {
  const RendererState& s = state();
  int fg = cell.attr & 0x0F;
  const int bg = (cell.attr >> 4) & 0x07;
  *attrs = (cell.attr & 0x80) ? A_BLINK : A_NORMAL;
  *pair = 0;
  if (s.colours == 0) {
    if (fg & 8) *attrs |= A_BOLD;
    if (bg != 0) *attrs |= A_REVERSE;
    return;
  }
  if (bg == kPairZeroBg && *attrs == A_NORMAL && is_blank(cell.ch)) return;
  if (s.colours < 16 && (fg & 8)) {
    *attrs |= A_BOLD;
    fg &= 7;
  }
  const int pair_zero_fg = s.colours < 16 ? kPairZeroFg & 7 : kPairZeroFg;
  if (fg == pair_zero_fg && bg == kPairZeroBg) return;
  *pair = pair_for(fg, bg);
}

// Line drawing for terminals without UTF-8.
chtype acs_of(uint8_t code) {
  switch (code) {
    case 179: case 186: return ACS_VLINE;
    case 196: case 205: return ACS_HLINE;
    case 218: case 201: case 213: case 214: return ACS_ULCORNER;
    case 191: case 187: case 184: case 183: return ACS_URCORNER;
    case 192: case 200: case 212: case 211: return ACS_LLCORNER;
    case 217: case 188: case 190: case 189: return ACS_LRCORNER;
    case 195: case 204: case 198: case 199: return ACS_LTEE;
    case 180: case 185: case 181: case 182: return ACS_RTEE;
    case 194: case 203: case 209: case 210: return ACS_TTEE;
    case 193: case 202: case 207: case 208: return ACS_BTEE;
    case 197: case 206: case 215: case 216: return ACS_PLUS;
    case 176: case 177: case 178: return ACS_CKBOARD;
    case 219: return ACS_BLOCK;
    default: return 0;
  }
}

void draw_cell(int row, int col, ScreenCell cell) {
  attr_t attrs = A_NORMAL;
  short pair = 0;
  style_of(cell, &attrs, &pair);
  if (state().utf8) {
    // Every code is a glyph here, control codes included: the terminal only
    // ever receives printable characters from the grid.
    wchar_t text[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.ch)), L'\0'};
    cchar_t cc;
    setcchar(&cc, text, attrs, pair, nullptr);
    mvadd_wch(row, col, &cc);
    return;
  }
  chtype glyph = acs_of(cell.ch);
  if (glyph == 0) glyph = static_cast<unsigned char>(cp437_ascii_fallback(cell.ch));
  mvaddch(row, col, glyph | attrs | COLOR_PAIR(pair));
}

// Asks terminfo without opening a screen: a newterm that fails keeps what
// it allocated, a probe undone with del_curterm keeps nothing.
bool known_terminal(const char* term, int fd) {
  int error = 0;
  if (term == nullptr || *term == '\0' || setupterm(term, fd, &error) != OK) return false;
  del_curterm(cur_term);
  return true;
}

bool big_enough() { return LINES >= kRows && COLS >= kCols; }

void draw_notice() {
  erase();
  mvaddnstr(0, 0, kTooSmall, COLS);
  refresh();
  state().shadow_valid = false;
}

}  // namespace

bool renderer_start(FILE* out, FILE* in) {
  RendererState& s = state();
  if (s.screen != nullptr) return true;
  const char* codeset = nl_langinfo(CODESET);
  s.utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  // A TERM that is unset or names no known terminal would leave the
  // operator without a screen: take it for the xterm family we support.
  const char* term = std::getenv("TERM");
  s.screen = newterm(known_terminal(term, fileno(out)) ? term : "xterm", out, in);
  if (s.screen == nullptr) return false;
  set_term(s.screen);
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);     // the terminal sends the keys its terminfo names
  idlok(stdscr, TRUE);      // a pane's scroll may cost a terminal scroll
  scrollok(stdscr, FALSE);  // writing the last cell must not scroll
  leaveok(stdscr, FALSE);
  set_up_colours();
  s.shadow_valid = false;
  erase();
  renderer_draw(true);
  return true;
}

void renderer_stop() {
  RendererState& s = state();
  if (s.screen == nullptr) return;
  endwin();
  delscreen(s.screen);
  s.screen = nullptr;
}

bool renderer_active() { return state().screen != nullptr; }

void renderer_draw(bool all) {
  RendererState& s = state();
  if (s.screen == nullptr) return;
  if (!big_enough()) {
    draw_notice();
    return;
  }
  if (!all && s.shadow_valid && s.drawn_version == screen_version()) return;
  if (all) s.shadow_valid = false;
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      const ScreenCell cell = cell_at(row, col);
      if (s.shadow_valid && s.shadow[row][col] == cell) continue;
      draw_cell(row, col, cell);
      s.shadow[row][col] = cell;
    }
  }
  s.shadow_valid = true;
  s.drawn_version = screen_version();
  move(cursor_row(), cursor_col());
  refresh();
}

void renderer_resized(int out_fd) {
  if (state().screen == nullptr) return;
  winsize ws{};
  if (ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) resize_term(ws.ws_row, ws.ws_col);
  erase();
  clearok(curscr, TRUE);
  renderer_draw(true);
}

void renderer_bell() {
  if (state().screen != nullptr) beep();
}

std::vector<std::pair<std::string, int>> renderer_terminfo_keys(KeyFlavour flavour) {
  std::vector<std::pair<std::string, int>> keys;
  if (state().screen == nullptr) return keys;
  auto add = [&keys](const char* cap, int key) {
    const char* seq = tigetstr(const_cast<char*>(cap));
    if (seq != nullptr && seq != reinterpret_cast<char*>(-1)) keys.emplace_back(seq, key);
  };
  static constexpr const char* kFunction[12] = {"kf1", "kf2", "kf3", "kf4", "kf5", "kf6",
                                                "kf7", "kf8", "kf9", "kf10", "kf11", "kf12"};
  // Where F11 and F12 send what Shift-F1 and Shift-F2 send, the shifted
  // meaning wins: only the latter are bound.
  const int last = flavour == KeyFlavour::shifted_f11_f12 ? 10 : 12;
  for (int n = 1; n <= last; ++n) add(kFunction[n - 1], function_key(n, 0));
  static constexpr std::pair<const char*, int> kEdit[] = {
      {"khome", 71}, {"kcuu1", 72}, {"kpp", 73}, {"kcub1", 75}, {"kcuf1", 77}, {"kend", 79},
      {"kcud1", 80}, {"knp", 81},   {"kich1", 82}, {"kdch1", 83}, {"kcbt", 15}};
  for (const auto& [cap, scan] : kEdit) add(cap, kExtended + scan);
  return keys;
}

std::string renderer_reset_sequence() {
  std::string out;
  if (state().screen == nullptr) return out;
  for (const char* cap : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
    const char* seq = tigetstr(const_cast<char*>(cap));
    if (seq != nullptr && seq != reinterpret_cast<char*>(-1)) out += seq;
  }
  return out;
}

}  // namespace console
