// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "terminal/terminfo.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

// Last: its capability macros (count, columns, ...) would rename words in
// the headers above.
#include <term.h>

namespace terminal {
namespace {

// Copies a terminal's terminfo entry into a table indexed by Cap, and fills in the parameters of
// its strings. load makes the entry ncurses' current terminal, then walks kCodes, whose types
// choose the lookup for each value. The strings are copied without padding, so reading them does
// not depend on the entry. cur_term is ncurses' own global, shared by everything here that looks
// up or frees an entry, so a lookup has to come between setupterm and del_curterm. FormattedCap
// sits on top of format and keeps its results, so that a repeated cursor move costs an index
// instead of a tiparm call.
enum class Type : uint8_t { kFlag, kNumber, kString, kFeature };

// One row of the table that load walks. For a kFeature row the name is never looked up; its text
// arrives later through Terminfo::set.
struct Code {
  Cap cap;
  Type type;
  const char* name;  // terminfo's, or tmux's for a feature's
};

// In the order of Cap.
constexpr Code kCodes[] = {
    {Cap::kAm, Type::kFlag, "am"},           {Cap::kBce, Type::kFlag, "bce"},
    {Cap::kMsgr, Type::kFlag, "msgr"},       {Cap::kXenl, Type::kFlag, "xenl"},
    {Cap::kColors, Type::kNumber, "colors"}, {Cap::kAcsc, Type::kString, "acsc"},
    {Cap::kBel, Type::kString, "bel"},       {Cap::kBlink, Type::kString, "blink"},
    {Cap::kBold, Type::kString, "bold"},     {Cap::kCivis, Type::kString, "civis"},
    {Cap::kClear, Type::kString, "clear"},   {Cap::kCnorm, Type::kString, "cnorm"},
    {Cap::kCr, Type::kString, "cr"},         {Cap::kCsr, Type::kString, "csr"},
    {Cap::kCub, Type::kString, "cub"},       {Cap::kCub1, Type::kString, "cub1"},
    {Cap::kCud, Type::kString, "cud"},       {Cap::kCuf, Type::kString, "cuf"},
    {Cap::kCuf1, Type::kString, "cuf1"},     {Cap::kCup, Type::kString, "cup"},
    {Cap::kCuu, Type::kString, "cuu"},       {Cap::kCuu1, Type::kString, "cuu1"},
    {Cap::kEnacs, Type::kString, "enacs"},   {Cap::kHpa, Type::kString, "hpa"},
    {Cap::kInd, Type::kString, "ind"},       {Cap::kRev, Type::kString, "rev"},
    {Cap::kRmacs, Type::kString, "rmacs"},   {Cap::kRmcup, Type::kString, "rmcup"},
    {Cap::kRmkx, Type::kString, "rmkx"},     {Cap::kSetab, Type::kString, "setab"},
    {Cap::kSetaf, Type::kString, "setaf"},   {Cap::kSgr0, Type::kString, "sgr0"},
    {Cap::kSmacs, Type::kString, "smacs"},   {Cap::kSmcup, Type::kString, "smcup"},
    {Cap::kSmkx, Type::kString, "smkx"},     {Cap::kVpa, Type::kString, "vpa"},
    {Cap::kKcbt, Type::kString, "kcbt"},     {Cap::kKcub1, Type::kString, "kcub1"},
    {Cap::kKcud1, Type::kString, "kcud1"},   {Cap::kKcuf1, Type::kString, "kcuf1"},
    {Cap::kKcuu1, Type::kString, "kcuu1"},   {Cap::kKdch1, Type::kString, "kdch1"},
    {Cap::kKend, Type::kString, "kend"},     {Cap::kKf1, Type::kString, "kf1"},
    {Cap::kKf2, Type::kString, "kf2"},       {Cap::kKf3, Type::kString, "kf3"},
    {Cap::kKf4, Type::kString, "kf4"},       {Cap::kKf5, Type::kString, "kf5"},
    {Cap::kKf6, Type::kString, "kf6"},       {Cap::kKf7, Type::kString, "kf7"},
    {Cap::kKf8, Type::kString, "kf8"},       {Cap::kKf9, Type::kString, "kf9"},
    {Cap::kKf10, Type::kString, "kf10"},     {Cap::kKf11, Type::kString, "kf11"},
    {Cap::kKf12, Type::kString, "kf12"},     {Cap::kKhome, Type::kString, "khome"},
    {Cap::kKich1, Type::kString, "kich1"},   {Cap::kKnp, Type::kString, "knp"},
    {Cap::kKpp, Type::kString, "kpp"},       {Cap::kEnmg, Type::kFeature, "Enmg"},
    {Cap::kDsmg, Type::kFeature, "Dsmg"},    {Cap::kCmg, Type::kFeature, "Cmg"},
    {Cap::kSmous, Type::kFeature, "Smous"},  {Cap::kRmous, Type::kFeature, "Rmous"},
};
// Together with in_order this proves that each Cap has exactly one row, so adding a Cap without
// its code stops the build.
static_assert(std::size(kCodes) == static_cast<size_t>(Cap::kCount), "one code for each Cap");
constexpr bool in_order() {
  // If the rows of kAm and kBce were swapped, row 0 would hold 1 and the check would fail at i =
  // 0.
  for (size_t i = 0; i < std::size(kCodes); ++i)
    if (static_cast<size_t>(kCodes[i].cap) != i) return false;
  return true;
}
static_assert(in_order(), "the codes in the order of Cap");

// terminfo strings may ask for padding ("$<5>"), which no terminal of today
// needs and which must never reach one as text.
std::string without_padding(const char* s) {
  std::string out;
  for (const char* p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      // "ab$<5>c" becomes "abc": p lands on the '>' and the loop's ++p steps past it. A "$<" with
      // no '>' after it is not padding and is copied as it stands.
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

std::string string_of(const char* name) {
  const char* s = tigetstr(const_cast<char*>(name));
  // tigetstr returns null for a string the entry lacks and -1 for a name that is no string
  // capability; both become "", which the rest of the code reads as absent.
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return without_padding(s);
}

}  // namespace

Terminfo::Placing Terminfo::places_cursor(const char* term, int fd) {
  int error = 0;
  // A null name would make setupterm fall back to the TERM variable, so it is turned away first.
  // Passing &error makes setupterm return on failure; with a null pointer there it would print a
  // message and exit.
  if (term == nullptr || *term == '\0' || setupterm(term, fd, &error) != 0) return kNoEntry;
  // Has to run before del_curterm, since tigetstr reads the entry that cur_term points to.
  const bool can = !string_of("cup").empty();
  del_curterm(cur_term);
  return can ? kCan : kCannot;
}

bool Terminfo::load(const char* term, int fd) {
  int error = 0;
  if (term == nullptr || *term == '\0' || setupterm(term, fd, &error) != 0) return false;
  // Checked before values_ is touched, so a load that fails leaves the table as it was.
  if (string_of("cup").empty()) {
    del_curterm(cur_term);
    return false;
  }
  loaded_ = true;
  for (const Code& code : kCodes) {
    Value& v = values_[static_cast<size_t>(code.cap)];
    // Clears what an earlier load or a feature's set left behind; feature rows then stay empty
    // until they are set again.
    v = Value{};
    switch (code.type) {
      // tigetflag gives -1 for a name that is no flag and 0 for an absent one; both are stored as
      // 0.
      case Type::kFlag: v.number = tigetflag(const_cast<char*>(code.name)) > 0 ? 1 : 0; break;
      case Type::kNumber: v.number = tigetnum(const_cast<char*>(code.name)); break;
      case Type::kString: v.text = string_of(code.name); break;
      case Type::kFeature: break;  // added by its feature
    }
  }
  return true;
}

void Terminfo::unload() {
  // Makes a second unload, or one without a load, do nothing. The table keeps its values; only
  // ncurses' entry is freed.
  if (!loaded_) return;
  del_curterm(cur_term);
  loaded_ = false;
}

std::string Terminfo::format(const std::string& fmt, int a, int b) {
  if (fmt.empty()) return {};
  // The result lies in a buffer that the next tiparm call reuses, so it is copied at once. With
  // the ANSI cup string, whose %i adds one to both parameters, (4, 9) gives row 5, column 10.
  const char* s = tiparm(fmt.c_str(), a, b);
  return s == nullptr ? std::string() : without_padding(s);
}

// Beyond this many values of a parameter (a terminal wider or taller than
// most) the rest are formatted each time, so that the tables stay small.
constexpr int kMaxKept = 160;

void FormattedCap::set(std::string fmt, int firsts, int seconds) {
  fmt_ = std::move(fmt);
  firsts_ = std::clamp(firsts, 0, kMaxKept);
  // At least 1, because a string with one parameter is asked with b = 0. Sizes of 200 and 80 keep
  // 160 * 80 = 12800 strings, and a first value of 170 is then formatted at each call.
  seconds_ = std::clamp(seconds, 1, kMaxKept);
  const size_t size = fmt_.empty() ? 0 : static_cast<size_t>(firsts_) * static_cast<size_t>(seconds_);
  // Drops every string kept so far, since those were made from the previous format.
  formatted_.assign(size, std::string());
  done_.assign(size, 0);
}

const std::string& FormattedCap::operator()(int a, int b) const {
  // The test for an empty format matters even when a and b are in range: set gives such a format
  // no table, so indexing would run past the vectors.
  if (a < 0 || a >= firsts_ || b < 0 || b >= seconds_ || fmt_.empty()) {
    other_ = Terminfo::format(fmt_, a, b);
    return other_;
  }
  // Second values lie next to each other: with seconds_ = 80, (2, 5) is entry 2 * 80 + 5 = 165.
  const size_t i = static_cast<size_t>(a) * static_cast<size_t>(seconds_) + static_cast<size_t>(b);
  // A separate mark is needed because formatting can yield "", which looks the same as an entry
  // not yet filled. This writes to the cache in a const method, so threads sharing the object need
  // a lock.
  if (!done_[i]) {
    formatted_[i] = Terminfo::format(fmt_, a, b);
    done_[i] = 1;
  }
  return formatted_[i];
}

}  // namespace terminal
