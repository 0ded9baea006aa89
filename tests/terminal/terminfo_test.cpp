// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The terminal's abilities: the cursor moves' strings, kept once
// formatted (a kept string must be the one formatting gives, whatever order
// the values come in and after the terminal's size changed), the keys an
// entry names, and the margins feature.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "terminal/keyboard.h"
#include "terminal/margins.h"
#include "terminal/terminfo.h"

// Last: its capability macros would rename words in the headers above.
#include <term.h>

namespace {

using terminal::Cap;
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

// The keys come from the entry (the Linux console's F1 is its own), and
// where F11 and F12 send what Shift-F1 and Shift-F2 send they are left to
// the shifted meaning.
TEST(TerminfoKeys, AreTheEntrysOwn) {
  struct Case {
    const char* term;
    terminal::KeyFlavour flavour;
    std::string f1, home;
    bool f11;
  };
  const Case cases[] = {
      {"xterm-256color", terminal::KeyFlavour::xterm, "\x1bOP", "\x1bOH", true},
      {"linux", terminal::KeyFlavour::shifted_f11_f12, "\x1b[[A", "\x1b[1~", false},
  };
  for (const Case& c : cases) {
    terminal::Terminfo caps;
    ASSERT_TRUE(caps.load(c.term, STDOUT_FILENO)) << c.term;
    std::map<int, std::string> named;  // each key's sequence
    for (const auto& [sequence, key] : terminal::terminfo_keys(caps, c.flavour)) named[key] = sequence;
    caps.unload();
    EXPECT_EQ(named[terminal::function_key(1, 0)], c.f1) << c.term;
    EXPECT_EQ(named[terminal::kExtended + 71], c.home) << c.term;
    EXPECT_EQ(named.count(terminal::function_key(11, 0)), c.f11 ? 1u : 0u) << c.term;
  }
}

// A terminal's answer offers margins when it says set or reset; only then
// are its sequences there, the margins counted from 1 on the wire.
TEST(Margins, AreAFeatureOfferedByTheAnswer) {
  for (const auto& [state, offered] : {std::pair{0, false}, {1, true}, {2, true}, {3, true}, {4, false}})
    EXPECT_EQ(terminal::margins_offered(state), offered) << state;
  terminal::Terminfo caps;
  ASSERT_TRUE(caps.load("xterm-256color", STDOUT_FILENO));
  EXPECT_FALSE(caps.has(Cap::kEnmg)) << "no entry names margins";
  terminal::add_margins(caps);
  EXPECT_EQ(caps.string(Cap::kEnmg), "\x1b[?69h");
  EXPECT_EQ(caps.string(Cap::kDsmg), "\x1b[?69l");
  EXPECT_EQ(terminal::Terminfo::format(caps.string(Cap::kCmg), 2, 79), "\x1b[3;80s");
  caps.unload();
}

}  // namespace
