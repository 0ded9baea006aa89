// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The terminal's abilities: one table keyed by Cap, read once from the
// terminfo entry (ncurses' terminfo database only; nothing of curses'
// screen handling) and added to by the features a terminal says it has
// (margins.h). The writer asks it for what it sends, the key decoder for
// the keys' sequences; nobody else reads terminfo.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace terminal {

// Every ability the program uses: flags, a number, strings, the keys'
// strings, and those a feature adds (no terminfo entry names them).
enum class Cap : uint8_t {
  // flags
  kAm,  // auto margins: a glyph in the last column wraps
  kBce,  // erasing takes the pen's background
  kMsgr,  // moving keeps the attributes
  kXenl,  // the wrap waits for the next glyph
  // numbers
  kColors,
  // strings
  kAcsc,
  kBel,
  kBlink,
  kBold,
  kCivis,
  kClear,
  kCnorm,
  kCr,
  kCsr,
  kCub,
  kCub1,
  kCud,
  kCuf,
  kCuf1,
  kCup,
  kCuu,
  kCuu1,
  kEnacs,
  kHpa,
  kInd,
  kRev,
  kRmacs,
  kRmcup,
  kRmkx,
  kSetab,
  kSetaf,
  kSgr0,
  kSmacs,
  kSmcup,
  kSmkx,
  kVpa,
  // keys
  kKcbt,
  kKcub1,
  kKcud1,
  kKcuf1,
  kKcuu1,
  kKdch1,
  kKend,
  kKf1,
  kKf2,
  kKf3,
  kKf4,
  kKf5,
  kKf6,
  kKf7,
  kKf8,
  kKf9,
  kKf10,
  kKf11,
  kKf12,
  kKhome,
  kKich1,
  kKnp,
  kKpp,
  // the margins feature: on, off, set (left, right)
  kEnmg,
  kDsmg,
  kCmg,
  // the mouse feature: xterm's button reports (the wheel's) in the SGR form, on, off
  kSmous,
  kRmous,
  kCount
};

class Terminfo {
 public:
  // Whether the terminfo entry of `term` can place the cursor (cup), or
  // there is no entry for it.
  enum Placing { kCan, kCannot, kNoEntry };
  static Placing places_cursor(const char* term, int fd);

  // Reads every ability of the table from the entry of `term` (false when
  // it has none, or no cursor addressing); the entry stays loaded for
  // formatting until unload.
  bool load(const char* term, int fd);
  void unload();

  bool flag(Cap cap) const { return value(cap).number > 0; }
  int number(Cap cap) const { return value(cap).number; }
  // The string without padding; "" where the terminal has none.
  const std::string& string(Cap cap) const { return value(cap).text; }
  bool has(Cap cap) const { return !value(cap).text.empty(); }
  // What a feature or a default gives the terminal.
  void set(Cap cap, std::string text) { values_[static_cast<size_t>(cap)].text = std::move(text); }

  // `fmt` with its parameters filled in (tiparm), padding left out.
  static std::string format(const std::string& fmt, int a, int b = 0);

 private:
  struct Value {
    std::string text;
    int number = -1;  // a flag: 1 set, 0 not; a number: -1 absent
  };
  const Value& value(Cap cap) const { return values_[static_cast<size_t>(cap)]; }

  std::array<Value, static_cast<size_t>(Cap::kCount)> values_{};
  bool loaded_ = false;
};

// A parameterised string (a cursor move) formatted once for each value it
// is asked with: the moves of a frame repeat the same few values frame
// after frame, and formatting one (tiparm) costs more than drawing a row of
// cells.
class FormattedCap {
 public:
  // `fmt` (empty: the terminal has none) for first values 0 to `firsts` - 1
  // and second values 0 to `seconds` - 1, which are kept once formatted;
  // any other value is formatted each time it is asked.
  void set(std::string fmt, int firsts, int seconds = 1);
  const std::string& fmt() const { return fmt_; }
  bool empty() const { return fmt_.empty(); }
  // The string for (a, b), padding left out; valid until this object is
  // asked again or set.
  const std::string& operator()(int a, int b = 0) const;

 private:
  std::string fmt_;
  int firsts_ = 0, seconds_ = 1;
  mutable std::vector<std::string> formatted_;
  mutable std::vector<uint8_t> done_;
  mutable std::string other_;  // a value outside the table
};

}  // namespace terminal
