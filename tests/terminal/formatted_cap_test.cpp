// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The cursor moves' strings, kept once formatted: a kept string must be
// the one formatting gives, whatever order the values come in and after the
// terminal's size changed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "terminal/terminal_writer.h"

// Last: its capability macros would rename words in the headers above.
#include <term.h>

namespace {

using terminal::FormattedCap;

// The terminfo entry of `term`, loaded for the test's length.
class Terminfo {
 public:
  explicit Terminfo(const char* term) {
    int error = 0;
    loaded_ = setupterm(term, STDOUT_FILENO, &error) == 0;
  }
  ~Terminfo() {
    if (loaded_) del_curterm(cur_term);
  }
  bool loaded() const { return loaded_; }
  std::string cap(const char* name) const {
    const char* s = tigetstr(const_cast<char*>(name));
    return s == nullptr || s == reinterpret_cast<char*>(-1) ? std::string() : std::string(s);
  }

 private:
  bool loaded_ = false;
};

struct MoveCap {
  const char* name;
  bool two_values;  // cup: row and column
};

constexpr MoveCap kMoves[] = {{"cup", true},  {"hpa", false}, {"vpa", false}, {"cuf", false},
                              {"cub", false}, {"cuu", false}, {"cud", false}};

// Every value of a 25 x 80 screen and a few outside it, forwards and then
// backwards, so that the second time round each kept one is asked again.
std::vector<std::pair<int, int>> values(bool two_values, int rows, int cols) {
  std::vector<std::pair<int, int>> v;
  const int firsts = two_values ? rows : cols;
  const int seconds = two_values ? cols : 1;
  for (int a = -1; a <= firsts; ++a)
    for (int b = two_values ? -1 : 0; b <= (two_values ? seconds : 0); ++b) v.emplace_back(a, b);
  for (int i = static_cast<int>(v.size()) - 1; i >= 0; --i) v.push_back(v[i]);
  return v;
}

TEST(FormattedCap, KeptStringsAreTheFormattedOnes) {
  for (const char* term : {"xterm-256color", "screen", "linux", "vt100", "rxvt-unicode"}) {
    Terminfo info(term);
    if (!info.loaded()) {
      ADD_FAILURE() << "no terminfo entry for " << term;
      continue;
    }
    for (const MoveCap& move : kMoves) {
      const std::string fmt = info.cap(move.name);
      if (fmt.empty()) continue;
      // Nothing kept: every answer freshly formatted.
      FormattedCap fresh;
      fresh.set(fmt, 0);
      FormattedCap kept;
      for (const auto& [rows, cols] : {std::pair{25, 80}, std::pair{30, 100}}) {
        kept.set(fmt, move.two_values ? rows : cols, move.two_values ? cols : 1);
        for (const auto& [a, b] : values(move.two_values, rows, cols)) {
          const std::string want = fresh(a, b);
          ASSERT_EQ(kept(a, b), want) << term << " " << move.name << "(" << a << ", " << b << ") at " << rows << " x "
                                      << cols;
        }
      }
    }
  }
}

// vt100 asks for padding after a cursor address, which must never reach a
// terminal as text.
TEST(FormattedCap, PaddingIsLeftOut) {
  Terminfo info("vt100");
  ASSERT_TRUE(info.loaded());
  ASSERT_NE(info.cap("cup").find("$<"), std::string::npos);
  FormattedCap cup;
  cup.set(info.cap("cup"), 25, 80);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(cup(2, 4), "\x1b[3;5H");
    EXPECT_EQ(cup(24, 79), "\x1b[25;80H");
    EXPECT_EQ(cup(40, 120), "\x1b[41;121H");  // beyond the table
  }
}

TEST(FormattedCap, NoStringGivesNothing) {
  FormattedCap none;
  none.set("", 25, 80);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none(3, 4), "");
}

}  // namespace
