// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "web/screen_copy.h"

#include <vterm.h>

namespace web {
namespace {

// Follows a terminal's output and can write one byte sequence that rebuilds the screen on another
// terminal. Each chunk given to feed() goes through two libvterm instances: one keeps the cells,
// the pen and the cursor, while the other only parses and lets on_csi() and on_escape() record
// modes that cannot be read from the cells. repaint() joins both: it resets the receiving
// terminal, draws the rows, restores the modes, and sets the cursor and pen last because the
// earlier steps disturb them.
void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+2500, a line-drawing character, becomes E2 94 80.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The SGR parameters of a colour: base 30 for the foreground, 40 for the
// background; nothing for the default.
void append_colour(std::string& sgr, const VTermColor& c, bool fg) {
  // Nothing is needed for a default colour, since sgr_of() starts each sequence with a reset.
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return;
  const int base = fg ? 30 : 40;
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    const int i = c.indexed.idx;
    // As a foreground, index 1 gives 31 and index 9 gives 30 + 60 + 1 = 91. Index 200 as a
    // background gives 48;5;200.
    if (i < 8) sgr += ";" + std::to_string(base + i);
    else if (i < 16) sgr += ";" + std::to_string(base + 60 + i - 8);
    else sgr += ";" + std::to_string(base + 8) + ";5;" + std::to_string(i);
  } else {
    sgr += ";" + std::to_string(base + 8) + ";2;" + std::to_string(c.rgb.red) + ";" + std::to_string(c.rgb.green) +
           ";" + std::to_string(c.rgb.blue);
  }
}

// The common form of a cell's attributes and the terminal's current pen, so both are turned into a
// sequence by the same code.
struct Pen {
  bool bold, underline, blink, reverse;
  VTermColor fg, bg;
};

std::string sgr_of(const Pen& pen) {
  // The leading 0 clears what was set before, so each sequence stands alone: bold on red index 1
  // is ESC[0;1;41m.
  std::string sgr = "\x1b[0";
  if (pen.bold) sgr += ";1";
  if (pen.underline) sgr += ";4";
  if (pen.blink) sgr += ";5";
  if (pen.reverse) sgr += ";7";
  append_colour(sgr, pen.fg, true);
  append_colour(sgr, pen.bg, false);
  return sgr + "m";
}

std::string sgr_of(const VTermScreenCell& cell) {
  return sgr_of(Pen{cell.attrs.bold != 0, cell.attrs.underline != 0, cell.attrs.blink != 0, cell.attrs.reverse != 0,
                    cell.fg, cell.bg});
}

// The pen veska last set: its next characters are drawn with it.
std::string sgr_of(const VTermState* state) {
  VTermValue v{};
  Pen pen{};
  vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &v);
  pen.bold = v.boolean != 0;
  vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &v);
  // Underline is a number in libvterm because it has several styles; any of them counts as
  // underlined here.
  pen.underline = v.number != 0;
  vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &v);
  pen.blink = v.boolean != 0;
  vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &v);
  pen.reverse = v.boolean != 0;
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v);
  pen.fg = v.color;
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v);
  pen.bg = v.color;
  return sgr_of(pen);
}

// user points to cursor_visible_, as the constructor registers it. Returning 1 tells libvterm the
// property was handled.
int on_termprop(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) *static_cast<bool*>(user) = value->boolean != 0;
  return 1;
}

void discard_output(const char*, size_t, void*) {}  // answers to queries: the browsers give their own

// on_csi() ignores other private modes. The cursor's visibility does not pass through here:
// on_termprop() keeps it.
constexpr int kTrackedModes[] = {1, 7, 47, 69, 1047, 1049};

int on_csi(const char* leader, const long args[], int argcount, const char* intermed, char command, void* user) {
  TerminalModes& m = *static_cast<TerminalModes*>(user);
  // An intermediate byte makes another command of the same final letter, so "$r" must not be taken
  // for the scroll region.
  if (intermed != nullptr && intermed[0] != 0) return 1;
  auto arg = [&](int i) {
    // CSI_ARG strips libvterm's flag bit from the number. A missing argument becomes 0, so a bare
    // ESC[r stores 0 and 0, the whole screen.
    return i < argcount && CSI_ARG(args[i]) != CSI_ARG_MISSING ? static_cast<int>(CSI_ARG(args[i])) : 0;
  };
  const bool dec = leader != nullptr && leader[0] == '?';
  if (dec && (command == 'h' || command == 'l')) {
    // One sequence can carry several modes, as in ESC[?1;7h.
    for (int i = 0; i < argcount; ++i)
      for (int mode : kTrackedModes)
        if (CSI_ARG(args[i]) == mode) m.dec[mode] = command == 'h';
  } else if (leader == nullptr || leader[0] == 0) {
    if (command == 'r') {
      m.top = arg(0);
      m.bottom = arg(1);
    } else if (command == 's' && m.dec[69]) {
      m.left = arg(0);
      m.right = arg(1);
    }
  }
  return 1;
}

int on_escape(const char* bytes, size_t len, void* user) {
  TerminalModes& m = *static_cast<TerminalModes*>(user);
  if (len == 1 && (bytes[0] == '=' || bytes[0] == '>')) m.keypad = bytes[0] == '=';
  if (len == 1 && bytes[0] == 'c') m = TerminalModes{};  // a full reset
  return 1;
}

const VTermParserCallbacks kModeCallbacks = {.escape = on_escape, .csi = on_csi};

std::string dec_mode(int mode, bool on) { return "\x1b[?" + std::to_string(mode) + (on ? "h" : "l"); }

}  // namespace

ScreenCopy::ScreenCopy(int rows, int cols)
    : vt_(vterm_new(rows, cols)), modes_parser_(vterm_new(rows, cols)), rows_(rows), cols_(cols) {
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, discard_output, nullptr);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm keeps the pointer, not a copy, after the constructor returns.
  static const VTermScreenCallbacks callbacks = {.settermprop = on_termprop};
  vterm_screen_set_callbacks(screen_, &callbacks, &cursor_visible_);
  // Without this the screen layer keeps no separate alternate buffer.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  vterm_set_utf8(modes_parser_, 1);
  // These callbacks take the place of the state layer, which is why the modes need a second
  // instance: vt_ needs its own parser callbacks to fill the screen.
  vterm_parser_set_callbacks(modes_parser_, &kModeCallbacks, &modes_);
}

// screen_ belongs to vt_ and goes with it.
ScreenCopy::~ScreenCopy() {
  vterm_free(modes_parser_);
  vterm_free(vt_);
}

// A chunk may end inside a sequence or a character. Each parser holds the unfinished part, so both
// must get every byte in the same order.
void ScreenCopy::feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_input_write(modes_parser_, bytes.data(), bytes.size());
}

std::string ScreenCopy::row(int r) const {
  std::string out = "\x1b[" + std::to_string(r + 1) + ";1H";
  std::string last_sgr;
  for (int c = 0; c < cols_;) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
    const std::string sgr = sgr_of(cell);
    // last_sgr starts empty, so the first cell always sets its colours; after that only a change
    // is written.
    if (sgr != last_sgr) out += last_sgr = sgr;
    if (cell.chars[0] == 0) out += ' ';
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) append_utf8(out, cell.chars[i]);
    // A wide character covers two columns and its second cell is skipped. The fallback to 1 keeps
    // the loop moving.
    c += cell.width > 0 ? cell.width : 1;
  }
  return out;
}

// After the cells: the modes, then the region and margins (which home the
// cursor), then the cursor.
std::string ScreenCopy::modes() const {
  std::string out = "\x1b[0m";
  // The alternate-screen modes are left out because repaint() has already switched, and switching
  // again could clear the rows just drawn.
  for (const auto& [mode, on] : modes_.dec)
    if (mode != 1047 && mode != 1049 && mode != 47) out += dec_mode(mode, on);
  out += modes_.keypad ? "\x1b=" : "\x1b>";
  const auto on = [this](int mode) {
    auto it = modes_.dec.find(mode);
    return it != modes_.dec.end() && it->second;
  };
  // Margins recorded earlier stay in modes_ after mode 69 goes off, so the mode is asked too. It
  // has been sent by the loop above, without which s would save the cursor.
  if (on(69) && (modes_.left != 0 || modes_.right != 0))
    out += "\x1b[" + std::to_string(modes_.left) + ";" + std::to_string(modes_.right) + "s";
  if (modes_.top != 0 || modes_.bottom != 0)
    out += "\x1b[" + std::to_string(modes_.top) + ";" + std::to_string(modes_.bottom) + "r";
  return out;
}

std::string ScreenCopy::repaint() const {
  // From any state: the cursor hidden, the whole screen as the region,
  // the alternate screen as veska has it.
  std::string out = "\x1b[?25l\x1b[0m\x1b[?69l\x1b[r";
  bool alternate = false;
  // Whichever of the three modes is on, the receiver is switched with 1049.
  for (int mode : {47, 1047, 1049})
    if (auto it = modes_.dec.find(mode); it != modes_.dec.end() && it->second) alternate = true;
  out += alternate ? "\x1b[?1049h" : "\x1b[?1049l";
  out += "\x1b[H\x1b[2J";
  for (int r = 0; r < rows_; ++r) out += row(r);
  out += modes();
  VTermState* state = vterm_obtain_state(vt_);
  VTermPos cursor{};
  vterm_state_get_cursorpos(state, &cursor);
  // libvterm counts from 0 and the sequence from 1, so row 0, column 0 is sent as 1;1.
  out += "\x1b[" + std::to_string(cursor.row + 1) + ";" + std::to_string(cursor.col + 1) + "H";
  out += sgr_of(state);
  if (cursor_visible_) out += "\x1b[?25h";
  return out;
}

}  // namespace web
