// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "terminal/terminal_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "terminal/cp437.h"
#include "terminal/margins.h"

namespace terminal {
namespace {

// An SGR sequence alone: ESC [ digits and semicolons m.
bool is_sgr(std::string_view s) {
  if (s.size() < 3 || s[0] != '\x1b' || s[1] != '[' || s.back() != 'm') return false;
  return s.find_first_not_of("0123456789;", 2) == s.size() - 1;
}

// Joins SGR sequences that follow each other into one: ESC[0m ESC[93m
// ESC[40m becomes ESC[0;93;40m, the shortest form of the same change.
std::string merge_sgr(const std::vector<std::string_view>& parts) {
  std::string out, params;
  auto end_run = [&] {
    if (params.empty()) return;
    out += "\x1b[" + params + "m";
    params.clear();
  };
  for (std::string_view part : parts) {
    // A part may end in an SGR after other bytes (sgr0 is ESC(B ESC[m).
    const size_t csi = part.rfind("\x1b[");
    if (csi != std::string_view::npos && is_sgr(part.substr(csi))) {
      if (csi > 0) {
        end_run();
        out += part.substr(0, csi);
      }
      std::string_view p = part.substr(csi + 2, part.size() - csi - 3);
      if (!params.empty()) params += ';';
      params += p.empty() ? std::string_view("0") : p;
    } else {
      end_run();
      out += part;
    }
  }
  end_run();
  return out;
}

// The VT100 line-drawing letter for a code page 437 code, or 0.
char acs_letter(uint8_t code) {
  switch (code) {
    case 179:
    case 186: return 'x';
    case 196:
    case 205: return 'q';
    case 218:
    case 201:
    case 213:
    case 214: return 'l';
    case 191:
    case 187:
    case 184:
    case 183: return 'k';
    case 192:
    case 200:
    case 212:
    case 211: return 'm';
    case 217:
    case 188:
    case 190:
    case 189: return 'j';
    case 195:
    case 204:
    case 198:
    case 199: return 't';
    case 180:
    case 185:
    case 181:
    case 182: return 'u';
    case 194:
    case 203:
    case 209:
    case 210: return 'w';
    case 193:
    case 202:
    case 207:
    case 208: return 'v';
    case 197:
    case 206:
    case 215:
    case 216: return 'n';
    case 176:
    case 177:
    case 178: return 'a';
    case 219: return '0';
    default: return 0;
  }
}

// What a terminal without line drawing shows instead.
char acs_fallback(char letter) {
  switch (letter) {
    case 'x': return '|';
    case 'q': return '-';
    case 'a': return ':';
    case '0': return '#';
    default: return '+';
  }
}

int encode_utf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (c >> 12));
  out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (c & 0x3F));
  return 3;
}

}  // namespace

bool TerminalWriter::load(const char* term, int fd, bool utf8) {
  if (!caps_.load(term, fd)) return false;
  utf8_ = utf8;
  load_defaults();
  size_moves();
  const int colors = caps_.number(Cap::kColors);
  colours_ = !caps_.has(Cap::kSetaf) || !caps_.has(Cap::kSetab) ? 0 : colors >= 16 ? 16 : colors >= 8 ? 8 : 0;
  for (int i = 0; i < colours_; ++i) fg_codes_[i] = Terminfo::format(cap(Cap::kSetaf), i);
  for (int i = 0; i < std::min(colours_, 8); ++i) bg_codes_[i] = Terminfo::format(cap(Cap::kSetab), i);
  load_glyphs();
  return true;
}

// What the writer sends where the terminal names nothing of its own.
void TerminalWriter::load_defaults() {
  // Showing again only what hiding changed, where that is plainly so.
  show_ = cap(Cap::kCivis) == "\x1b[?25l" && cap(Cap::kCnorm).find("\x1b[?25h") != std::string::npos ? "\x1b[?25h"
                                                                                                     : cap(Cap::kCnorm);
  if (!caps_.has(Cap::kBel)) caps_.set(Cap::kBel, "\a");
  if (!caps_.has(Cap::kInd)) caps_.set(Cap::kInd, "\n");
}

void TerminalWriter::load_glyphs() {
  // The terminal's line-drawing characters, as pairs of the VT100 letter
  // and the terminal's own.
  char acs_map[128] = {};
  const std::string& acsc = cap(Cap::kAcsc);
  for (size_t i = 0; i + 1 < acsc.size(); i += 2)
    if (static_cast<unsigned char>(acsc[i]) < 128) acs_map[static_cast<unsigned char>(acsc[i])] = acsc[i + 1];
  for (int code = 0; code < 256; ++code) {
    Glyph& g = glyphs_[code];
    if (utf8_) {
      // Every code is a glyph here, control codes included: the terminal
      // only ever receives printable characters from the grid.
      g.size = static_cast<uint8_t>(encode_utf8(cp437_to_unicode(static_cast<uint8_t>(code)), g.bytes));
      continue;
    }
    const char letter = acs_letter(static_cast<uint8_t>(code));
    g.size = 1;
    if (letter != 0 && acs_map[static_cast<unsigned char>(letter)] != 0 && !cap(Cap::kSmacs).empty()) {
      g.bytes[0] = acs_map[static_cast<unsigned char>(letter)];
      g.acs = true;
    } else {
      g.bytes[0] = letter != 0 ? acs_fallback(letter) : cp437_ascii_fallback(static_cast<uint8_t>(code));
    }
  }
}

// The moves' tables span the screen: every position, column, row and
// distance on it.
void TerminalWriter::size_moves() {
  moves_[kCup].set(cap(Cap::kCup), rows_, cols_);
  moves_[kHpa].set(cap(Cap::kHpa), cols_);
  moves_[kVpa].set(cap(Cap::kVpa), rows_);
  moves_[kCuf].set(cap(Cap::kCuf), cols_);
  moves_[kCub].set(cap(Cap::kCub), cols_);
  moves_[kCuu].set(cap(Cap::kCuu), rows_);
  moves_[kCud].set(cap(Cap::kCud), rows_);
}

void TerminalWriter::unload() { caps_.unload(); }

void TerminalWriter::set_size(int rows, int cols) {
  rows_ = std::max(rows, 1);
  cols_ = std::max(cols, 1);
  cells_.assign(static_cast<size_t>(rows_) * static_cast<size_t>(cols_), Look{});
  size_moves();
  forget();
}

void TerminalWriter::forget() {
  std::fill(cell_known_.begin(), cell_known_.end(), 0);
  cell_known_.resize(cells_.size(), 0);
  pen_.known = false;
  cur_row_ = cur_col_ = -1;
  region_known_ = false;
}

void TerminalWriter::enter() {
  out_ += cap(Cap::kSmcup);
  out_ += cap(Cap::kEnacs);
  out_ += cap(Cap::kSmkx);
  forget();
  set_region(Rect{0, 0, rows_ - 1, cols_ - 1});
}

// Attributes off, the margins off, the whole screen as the scrolling
// region, the cursor shown (where it may be hidden), the cursor at the
// bottom line's start (where the writer knows the screen), the keypad as
// it was, the normal screen.
std::string TerminalWriter::exit_sequence(bool show_cursor, bool to_bottom) const {
  std::string s = cap(Cap::kSgr0);
  if (margins_) s += cap(Cap::kDsmg);
  if (mouse_) s += cap(Cap::kRmous);
  s += Terminfo::format(cap(Cap::kCsr), 0, rows_ - 1);
  if (show_cursor) s += cap(Cap::kCnorm);
  if (to_bottom) s += move(kCup)(rows_ - 1, 0);
  s += cap(Cap::kRmkx);
  s += cap(Cap::kRmcup);
  return s;
}

void TerminalWriter::leave() {
  out_ += exit_sequence(cursor_hidden_, true);
  margins_ = false;
  mouse_ = false;
  cursor_hidden_ = false;
  forget();
}

std::string TerminalWriter::reset_sequence() const { return exit_sequence(true, false); }

// xterm's button reports (the wheel's among them) in the SGR form, which
// takes any column; off in the reverse order. A terminal without them
// ignores both.
void TerminalWriter::use_mouse(bool on) {
  if (on == mouse_) return;
  if (on && !caps_.has(Cap::kSmous)) {
    caps_.set(Cap::kSmous, "\x1b[?1000h\x1b[?1006h");
    caps_.set(Cap::kRmous, "\x1b[?1006l\x1b[?1000l");
  }
  mouse_ = on;
  out_ += cap(on ? Cap::kSmous : Cap::kRmous);
}

void TerminalWriter::use_margins(bool on) {
  if (on == margins_) return;
  if (on) add_margins(caps_);
  margins_ = on;
  out_ += cap(on ? Cap::kEnmg : Cap::kDsmg);
  region_known_ = false;
  set_region(Rect{0, 0, rows_ - 1, cols_ - 1});
}

bool TerminalWriter::known(int row, int col, Look* look) const {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return false;
  const int i = index(row, col);
  if (!cell_known_[i]) return false;
  *look = cells_[i];
  return true;
}

// What erased cells show: where erasing takes the pen's colours, blanks in
// them; without colours plain blanks; elsewhere the terminal's own colours,
// which no cell of ours has (not known, then).
bool TerminalWriter::erased(Look* blank) {
  if (colours_ == 0) {
    *blank = Look{' ', Look::kNoColour, Look::kNoColour, 0};
    set_pen(*blank, pen_.acs);
    return true;
  }
  set_pen(*blank, pen_.acs);
  return flag(Cap::kBce);
}

void TerminalWriter::clear(Look blank) {
  const bool known = erased(&blank);
  out_ += cap(Cap::kClear).empty() ? move(kCup)(0, 0) + "\x1b[2J" : cap(Cap::kClear);
  cur_row_ = cur_col_ = 0;
  std::fill(cells_.begin(), cells_.end(), blank);
  std::fill(cell_known_.begin(), cell_known_.end(), known ? 1 : 0);
}

void TerminalWriter::set_pen(const Look& look, bool acs) {
  if (pen_.known && pen_.acs == acs && pen_.look.fg == look.fg && pen_.look.bg == look.bg &&
      pen_.look.flags == look.flags)
    return;
  out_ += pen_change(pen_, look, acs, &pen_);
}

std::string TerminalWriter::pen_change(const Pen& from, const Look& to, bool acs, Pen* after) const {
  std::vector<std::string_view> parts;
  Pen p = from;
  // Attributes are switched off only all together.
  if (!p.known || (p.look.flags & ~to.flags) != 0) {
    parts.push_back(cap(Cap::kSgr0));
    p.look = Look{' ', Look::kNoColour, Look::kNoColour, 0};
    p.acs = false;
    p.known = true;
  }
  const uint8_t add = to.flags & ~p.look.flags;
  if (add & Look::kBold) parts.push_back(cap(Cap::kBold));
  if (add & Look::kBlink) parts.push_back(cap(Cap::kBlink));
  if (add & Look::kReverse) parts.push_back(cap(Cap::kRev));
  if (colours_ > 0 && to.fg != p.look.fg && to.fg < 16) parts.push_back(fg_codes_[to.fg]);
  if (colours_ > 0 && to.bg != p.look.bg && to.bg < 8) parts.push_back(bg_codes_[to.bg]);
  if (acs != p.acs) parts.push_back(acs ? cap(Cap::kSmacs) : cap(Cap::kRmacs));
  p.look.fg = to.fg;
  p.look.bg = to.bg;
  p.look.flags = to.flags;
  p.acs = acs;
  *after = p;
  return merge_sgr(parts);
}

void TerminalWriter::put(int row, int col, Look look) {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return;
  const Glyph& g = glyphs_[look.code];
  if (flag(Cap::kAm) && !flag(Cap::kXenl) && row == rows_ - 1 && col == cols_ - 1) {
    // Writing there would scroll the whole screen: the one cell that such a
    // terminal cannot show.
    cells_[index(row, col)] = look;
    cell_known_[index(row, col)] = 1;
    return;
  }
  if (cur_row_ != row || cur_col_ != col) {
    if (!gap_rewrite(row, col)) move_to(row, col);
  }
  set_pen(look, g.acs);
  out_.append(g.bytes, g.size);
  cells_[index(row, col)] = look;
  cell_known_[index(row, col)] = 1;
  after_glyph(row, col);
}

// Where the cursor stands after a glyph at (row, col): the next column,
// except at the right margin or the last column, where the terminal holds
// it for a wrap and only an absolute move is safe.
void TerminalWriter::after_glyph(int row, int col) {
  cur_row_ = row;
  const bool at_margin = margins_ && col == region_.right && col >= region_.left;
  if (at_margin || col == cols_ - 1) {
    cur_col_ = flag(Cap::kAm) ? -1 : col;
    return;
  }
  cur_col_ = col + 1;
}

// A few cells between the cursor and the next cell to write that already
// show the right thing in the pen's colours: writing them again may be
// cheaper than any move.
bool TerminalWriter::gap_rewrite(int row, int col) {
  if (cur_row_ != row || cur_col_ < 0 || cur_col_ >= col || col - cur_col_ > 4 || !pen_.known) return false;
  size_t bytes = 0;
  for (int c = cur_col_; c < col; ++c) {
    const int i = index(row, c);
    const Look& l = cells_[i];
    const Glyph& g = glyphs_[l.code];
    if (!cell_known_[i] || l.fg != pen_.look.fg || l.bg != pen_.look.bg || l.flags != pen_.look.flags ||
        g.acs != pen_.acs)
      return false;
    if (c == cols_ - 1 || (margins_ && c == region_.right && c >= region_.left)) return false;
    bytes += g.size;
  }
  if (bytes >= best_move(row, col).size()) return false;
  for (int c = cur_col_; c < col; ++c) {
    const Glyph& g = glyphs_[cells_[index(row, c)].code];
    out_.append(g.bytes, g.size);
  }
  cur_col_ = col;
  return true;
}

void TerminalWriter::move_to(int row, int col) {
  if (cur_row_ == row && cur_col_ == col) return;
  // Attributes that do not survive a move are switched off first.
  if (!flag(Cap::kMsgr) && pen_.known && pen_.look.flags != 0)
    set_pen(Look{' ', pen_.look.fg, pen_.look.bg, 0}, pen_.acs);
  out_ += best_move(row, col);
  cur_row_ = row;
  cur_col_ = col;
}

bool TerminalWriter::relative_ok_h(int from, int to) const {
  if (!margins_) return true;
  // Relative moves stop at a margin they start inside.
  auto zone = [this](int c) { return c < region_.left ? -1 : c > region_.right ? 1 : 0; };
  return zone(from) == zone(to);
}

bool TerminalWriter::relative_ok_v(int from, int to) const {
  if (!region_known_) return false;
  auto zone = [this](int r) { return r < region_.top ? -1 : r > region_.bottom ? 1 : 0; };
  return zone(from) == zone(to);
}

// Line feeds move the cursor straight down (the terminal adds no carriage
// return: the console turns that off) except where they would scroll.
bool TerminalWriter::line_feeds_only_move(int from, int to) const {
  for (int r = from; r < to; ++r)
    if (r == region_.bottom || r == rows_ - 1) return false;
  return region_known_;
}

// The cheapest way along the row from column `from` (-1: not known) to
// `to`, or nothing when only an absolute move will do.
std::optional<std::string> TerminalWriter::horizontal(int from, int to) const {
  std::string best;
  bool found = false;
  auto consider = [&](const std::string& s, bool possible) {
    if (possible && (!found || s.size() < best.size())) {
      best = s;
      found = true;
    }
  };
  if (from == to) return std::string();
  consider(move(kHpa)(to), !move(kHpa).empty());
  // A carriage return goes to column 0, or with margins perhaps to the left
  // margin: only where both are the same.
  const bool cr_to_zero =
      !cap(Cap::kCr).empty() && (!margins_ || region_.left == 0 || (from >= 0 && from < region_.left));
  if (cr_to_zero) {
    if (to == 0) consider(cap(Cap::kCr), true);
    else if (to == 1 && !cap(Cap::kCuf1).empty())
      consider(cap(Cap::kCr) + cap(Cap::kCuf1), !margins_ || relative_ok_h(0, 1));
    else consider(cap(Cap::kCr) + move(kCuf)(to), !move(kCuf).empty() && relative_ok_h(0, to));
  }
  if (from >= 0 && relative_ok_h(from, to)) {
    const int n = to - from;
    if (n == 1) consider(cap(Cap::kCuf1), !cap(Cap::kCuf1).empty());
    if (n > 0) consider(move(kCuf)(n), !move(kCuf).empty());
    if (n < 0 && n >= -4 && !cap(Cap::kCub1).empty()) {
      std::string s;
      for (int i = 0; i < -n; ++i) s += cap(Cap::kCub1);
      consider(s, true);
    }
    if (n < 0) consider(move(kCub)(-n), !move(kCub).empty());
  }
  if (!found) return std::nullopt;
  return best;
}

std::string TerminalWriter::best_move(int row, int col) const {
  std::string best = move(kCup)(row, col);
  if (cur_row_ < 0) return best;
  if (cur_row_ == row) {
    const std::optional<std::string> h = horizontal(cur_col_, col);
    if (h && h->size() < best.size()) best = *h;
    return best;
  }
  if (cur_col_ == col && !move(kVpa).empty()) {
    const std::string& v = move(kVpa)(row);
    if (v.size() < best.size()) best = v;
  }
  if (relative_ok_v(cur_row_, row)) {
    const int n = row - cur_row_;
    std::string v;
    if (n == -1 && !cap(Cap::kCuu1).empty()) v = cap(Cap::kCuu1);
    else if (n > 0 && n <= 2 && line_feeds_only_move(cur_row_, row)) v.assign(static_cast<size_t>(n), '\n');
    else v = n > 0 ? move(kCud)(n) : move(kCuu)(-n);
    if (!v.empty()) {
      const std::optional<std::string> h = horizontal(cur_col_, col);
      if (h && v.size() + h->size() < best.size()) best = v + *h;
    }
  }
  return best;
}

void TerminalWriter::set_region(Rect rect) {
  bool moved = false;
  if (!region_known_ || rect.top != region_.top || rect.bottom != region_.bottom) {
    out_ += Terminfo::format(cap(Cap::kCsr), rect.top, rect.bottom);
    moved = true;
  }
  if (margins_ && (!region_known_ || rect.left != region_.left || rect.right != region_.right)) {
    out_ += Terminfo::format(cap(Cap::kCmg), rect.left, rect.right);
    moved = true;
  }
  if (!margins_) rect.left = 0, rect.right = cols_ - 1;
  region_ = rect;
  region_known_ = true;
  // Setting either homes the cursor.
  if (moved) cur_row_ = cur_col_ = -1;
}

// Full rows move: worth it when what the rectangle's rows carry with them
// outside it (a pane's frame) stays as it is, or costs less than the cells
// inside that need not be drawn again.
bool TerminalWriter::full_rows_pay(Rect rect, int count, const Look& blank, bool erase_known) const {
  int benefit = 0, damage = 0;
  for (int r = rect.top; r <= rect.bottom; ++r) {
    for (int c = 0; c < cols_; ++c) {
      const int i = index(r, c);
      const bool inside = c >= rect.left && c <= rect.right;
      if (inside) {
        if (r >= rect.top + count && (!cell_known_[i] || !(cells_[i] == blank))) ++benefit;
        continue;
      }
      const int from = r + count <= rect.bottom ? index(r + count, c) : -1;
      const bool same = from >= 0 ? cell_known_[i] && cell_known_[from] && cells_[i] == cells_[from]
                                  : cell_known_[i] && erase_known && cells_[i] == blank;
      if (!same) ++damage;
    }
  }
  return benefit > damage;
}

bool TerminalWriter::scroll(Rect rect, int count, Look blank) {
  if (cap(Cap::kCsr).empty() || count <= 0 || count >= rect.height() || rect.bottom >= rows_ || rect.right >= cols_)
    return false;
  const Rect target = margins_ ? rect : Rect{rect.top, 0, rect.bottom, cols_ - 1};
  const bool erase_known = colours_ == 0 || flag(Cap::kBce);
  if (colours_ == 0) blank = Look{' ', Look::kNoColour, Look::kNoColour, 0};
  if (!margins_ && !full_rows_pay(rect, count, blank, erase_known)) return false;
  set_region(target);
  if (cur_row_ != target.bottom || cur_col_ < target.left || cur_col_ > target.right)
    move_to(target.bottom, target.left);
  // Rows scrolled in are erased like the screen is cleared.
  const bool known = erased(&blank);
  for (int i = 0; i < count; ++i) out_ += cap(Cap::kInd);
  scroll_model(target, count, blank, known);
  return true;
}

// The model of the cells as the terminal's scroll left them.
void TerminalWriter::scroll_model(Rect target, int count, const Look& blank, bool known) {
  const int width = target.right - target.left + 1;
  for (int r = target.top; r <= target.bottom; ++r) {
    const int dst = index(r, target.left);
    if (r + count <= target.bottom) {
      const int src = index(r + count, target.left);
      std::copy_n(cells_.begin() + src, width, cells_.begin() + dst);
      std::copy_n(cell_known_.begin() + src, width, cell_known_.begin() + dst);
    } else {
      std::fill_n(cells_.begin() + dst, width, blank);
      std::fill_n(cell_known_.begin() + dst, width, known ? 1 : 0);
    }
  }
}

void TerminalWriter::hide_cursor() {
  if (cursor_hidden_ || cap(Cap::kCivis).empty()) return;
  out_ += cap(Cap::kCivis);
  cursor_hidden_ = true;
}

void TerminalWriter::show_cursor() {
  if (!cursor_hidden_) return;
  out_ += show_;
  cursor_hidden_ = false;
}

void TerminalWriter::ring_bell() { out_ += cap(Cap::kBel); }

bool TerminalWriter::flush(int fd) {
  while (!out_.empty()) {
    const ssize_t n = ::write(fd, out_.data(), out_.size());
    if (n > 0) {
      out_.erase(0, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno != EAGAIN) {
      out_.clear();  // the terminal has gone: nothing will take the rest
    } else {
      break;
    }
  }
  if (out_.size() > kMostHeld) drop_held();
  return out_.empty();
}

// The held bytes go; the terminal may have taken part of a sequence, which
// CAN ends. Its modes are set again, and everything else it shows is
// unknown.
void TerminalWriter::drop_held() {
  out_ = "\x18";
  out_ += cap(Cap::kSmcup);
  out_ += cap(Cap::kEnacs);
  out_ += cap(Cap::kSmkx);
  if (margins_) out_ += cap(Cap::kEnmg);
  if (mouse_) out_ += cap(Cap::kSmous);
  forget();
  cursor_hidden_ = true;  // so that the next placed cursor is shown for sure
  dropped_ = true;
}

bool TerminalWriter::take_dropped() {
  const bool dropped = dropped_;
  dropped_ = false;
  return dropped;
}

}  // namespace terminal
