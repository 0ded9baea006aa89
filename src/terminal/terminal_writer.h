// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The user's terminal as the renderer writes to it: its abilities
// (terminfo.h, and the margins feature of margins.h), a model of what it
// shows (each cell's look, the pen, the cursor, the scroll region and the
// left and right margins), and the bytes that change it, each cursor move
// and colour change chosen by its cost in bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminfo.h"

namespace terminal {

// How one cell looks on the terminal: the code page 437 code whose glyph it
// shows, its colours (terminal palette indexes, kNoColour on a terminal
// without colours) and its attributes.
struct Look {
  static constexpr uint8_t kBold = 1, kBlink = 2, kReverse = 4;
  static constexpr uint8_t kNoColour = 0xFF;
  uint8_t code = ' ';
  uint8_t fg = kNoColour;
  uint8_t bg = kNoColour;
  uint8_t flags = 0;
  bool operator==(const Look&) const = default;
};

// A rectangle of rows and columns, both ends included, 0-based.
struct Rect {
  int top = 0, left = 0, bottom = 0, right = 0;
  int height() const { return bottom - top + 1; }
  bool operator==(const Rect&) const = default;
};

class TerminalWriter {
 public:
  // Reads the abilities of `term` (false when terminfo has no entry for it
  // or it has no cursor addressing); `utf8` chooses the glyphs.
  bool load(const char* term, int fd, bool utf8);
  // Frees what terminfo loaded.
  void unload();
  // The abilities loaded, keys' strings included.
  const Terminfo& terminfo() const { return caps_; }

  int colours() const { return colours_; }  // 0, 8 or 16
  void set_size(int rows, int cols);
  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // The terminal's own state is unknown: after start-up or a resize.
  void forget();
  // Full screen (alternate screen, keypad) and back.
  void enter();
  void leave();
  // Left and right margins (margins.h), once the terminal has offered
  // them.
  void use_margins(bool on);
  bool margins() const { return margins_; }
  // xterm's mouse reports in their SGR form (the wheel among them), on or
  // off; leave and reset_sequence switch them off.
  void use_mouse(bool on);

  // The look that the modelled cell has, or false if it is not known.
  bool known(int row, int col, Look* look) const;
  // Erases the whole screen in the look of `blank` (a blank).
  void clear(Look blank);
  // Writes `look` at (row, col).
  void put(int row, int col, Look look);
  // Scrolls `rect` up `count` rows, the rows moved in erased in the look of
  // `blank`: with margins exactly the rectangle, else full rows. Returns
  // false (and does nothing) when that would be no cheaper than redrawing.
  bool scroll(Rect rect, int count, Look blank);
  void move_to(int row, int col);
  void hide_cursor();
  void show_cursor();
  void ring_bell();
  // Bytes of the program's own for the terminal (a query), sent in order
  // with the rest.
  void raw(std::string_view bytes) { out_ += bytes; }

  // Sends the bytes gathered so far to `fd` without waiting (the descriptor
  // does not block): what the terminal does not take now is kept for the
  // next call. Returns true when nothing is left to send. A terminal that
  // has not taken kMostHeld bytes is not fed more: what it missed is
  // dropped, and the model forgets what the terminal shows, so that the
  // next draw paints the screen whole (take_dropped).
  bool flush(int fd);
  bool holding() const { return !out_.empty(); }
  // True once after output was dropped.
  bool take_dropped();
  static constexpr size_t kMostHeld = size_t{256} * 1024;
  // What puts the terminal back as it was, for the fatal-signal path.
  std::string reset_sequence() const;

 private:
  struct Pen {
    Look look;  // colours and flags; `code` unused
    bool acs = false;
    bool known = false;
  };
  struct Glyph {
    char bytes[4] = {};
    uint8_t size = 0;
    bool acs = false;
  };

  // The cursor moves, kept formatted in moves_.
  enum Move : uint8_t { kCup, kHpa, kVpa, kCuf, kCub, kCuu, kCud, kMoveCount };
  const FormattedCap& move(Move m) const { return moves_[m]; }
  const std::string& cap(Cap c) const { return caps_.string(c); }
  bool flag(Cap c) const { return caps_.flag(c); }
  void load_defaults();
  void size_moves();
  void load_glyphs();
  void set_pen(const Look& look, bool acs);
  std::string pen_change(const Pen& from, const Look& to, bool acs, Pen* after) const;
  std::string best_move(int row, int col) const;
  std::optional<std::string> horizontal(int from, int to) const;
  bool full_rows_pay(Rect rect, int count, const Look& blank, bool erase_known) const;
  void scroll_model(Rect target, int count, const Look& blank, bool known);
  bool relative_ok_h(int from, int to) const;
  bool relative_ok_v(int from, int to) const;
  bool line_feeds_only_move(int from, int to) const;
  bool erased(Look* blank);
  bool gap_rewrite(int row, int col);
  void set_region(Rect rect);
  void after_glyph(int row, int col);
  // What gives the terminal back; see leave and reset_sequence.
  std::string exit_sequence(bool show_cursor, bool to_bottom) const;
  void drop_held();
  int index(int row, int col) const { return row * cols_ + col; }

  // the terminal's abilities, and what the writer makes of them
  Terminfo caps_;
  std::array<FormattedCap, kMoveCount> moves_;
  std::string show_;  // the cursor shown again after civis
  int colours_ = 0;
  std::array<std::string, 256> fg_codes_, bg_codes_;
  std::array<Glyph, 256> glyphs_{};
  bool utf8_ = true;

  // the model
  int rows_ = 25, cols_ = 80;
  std::vector<Look> cells_;
  std::vector<uint8_t> cell_known_;
  Pen pen_;
  int cur_row_ = -1, cur_col_ = -1;  // -1: not known
  Rect region_{};
  bool region_known_ = false;
  bool margins_ = false;
  bool mouse_ = false;
  bool cursor_hidden_ = false;
  bool dropped_ = false;

  std::string out_;
};

}  // namespace terminal
