// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Turns the bytes a terminal sends into the keys of the PC keyboard: plain
// keys as their codes (Enter 13, Backspace 8, Ctrl-letters 1-26), extended
// keys as 256 + the PC scan code (F1 256 + 59, Up 256 + 72, ...).
//
// Sequences are looked up in one table built from the conventions of the
// xterm family (tmux and screen included), rxvt and the Linux console, plus
// whatever the terminal's terminfo entry adds. A lone Escape is delivered
// kEscapeWait after it arrived. Escape followed, after that, by a digit is
// the function key of that digit (1-9, 0 for F10), with an optional s, c or
// a before the digit for Shift, Ctrl or Alt: the way to reach keys that the
// terminal or the desktop keeps for itself.
//
// Nothing a terminal sends of its own is ever a key: a control sequence
// (CSI, SS3) that names no key, and a control string (OSC, DCS, SOS, PM,
// APC) are dropped whole, however long, and so is a CSI that holds a byte
// none has (a control, DEL, a byte past ASCII: a garbled answer). Once its
// introducer has come, a sequence split across reads is held for as long
// as its bytes keep coming, up to kSequenceGap between two of them (a slow
// link), before it is judged.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "terminal/terminfo.h"

namespace terminal {

inline constexpr int kExtended = 256;
// The mouse wheel, from a terminal in xterm's SGR mouse mode, as two keys
// of scan codes the PC keyboard never sends.
inline constexpr int kWheelUpScan = 0xF0;
inline constexpr int kWheelDownScan = 0xF1;

enum class KeyFlavour {
  xterm,  // \e[23~ and \e[24~ are F11 and F12
  shifted_f11_f12  // Linux console and rxvt: they are Shift-F1 and Shift-F2
};

// The flavour that fits a TERM value.
KeyFlavour flavour_for_term(const char* term);

class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kEscapeWait = std::chrono::milliseconds(50);
  static constexpr Clock::duration kPrefixWindow = std::chrono::milliseconds(1500);
  static constexpr Clock::duration kSequenceGap = std::chrono::milliseconds(500);
  // The longest control sequence kept to be looked up; a longer one can be
  // no key and is dropped as it comes.
  static constexpr size_t kLongestKept = 64;

  // `terminfo` pairs a sequence with the key it names (256 + scan code); they
  // take precedence over the built-in conventions.
  explicit KeyDecoder(KeyFlavour flavour = KeyFlavour::xterm,
                      const std::vector<std::pair<std::string, int>>& terminfo = {});

  void feed(uint8_t byte, Clock::time_point now);
  void feed(const std::string& bytes, Clock::time_point now);
  // Delivers what a time-out completes (a lone Escape, a held prefix letter).
  void tick(Clock::time_point now);
  // When tick() next has something to do, or time_point::max().
  Clock::time_point deadline() const;

  bool has_key() const { return !keys_.empty(); }
  int pop_key();

  // The terminal's answers to a DEC private mode query (DECRQM, "ESC [ ? 69
  // $ p"), "ESC [ ? <mode> ; <state> $ y": taken here, never keys.
  bool has_mode_report() const { return !mode_reports_.empty(); }
  std::pair<int, int> pop_mode_report();  // mode, state

 private:
  void start_sequence(Clock::time_point now);
  void continue_sequence(uint8_t byte, Clock::time_point now);
  bool skip_byte(uint8_t byte, Clock::time_point now);
  // Where the introducer ('[' or 'O') of the pending sequence is: after
  // its Escape, or after the two of an Alt.
  size_t introducer_at() const { return pending_.size() > 1 && pending_[1] == '\x1b' ? 2 : 1; }
  bool in_control_sequence() const;
  bool in_csi() const;
  bool take_prefix_byte(uint8_t byte, Clock::time_point now);
  void plain_byte(uint8_t byte);
  void utf8_byte(uint8_t byte);
  void flush_pending();
  void alt_of(uint8_t byte);
  void end_prefix();
  bool take_mode_report();
  bool take_mouse_report();
  void emit(int key) { keys_.push_back(key); }

  std::map<std::string, int> table_;
  std::deque<int> keys_;
  std::deque<std::pair<int, int>> mode_reports_;
  std::string pending_;  // an escape sequence being collected
  Clock::time_point pending_deadline_{};
  // Bytes being dropped as they come: the rest of a control sequence too
  // long to keep, or a control string up to its end (BEL or ESC \).
  enum class Skip { none, sequence, string };
  Skip skip_ = Skip::none;
  bool skip_escape_ = false;  // a string's ESC, perhaps of its ESC \ end
  Clock::time_point skip_until_{};
  Clock::time_point prefix_until_{};  // the Escape-digit window
  bool prefix_open_ = false;
  int prefix_modifier_ = 0;  // 0, or the s/c/a letter held back
  char32_t utf8_value_ = 0;
  int utf8_needed_ = 0;
};

// The extended key of function key `n` (1-12) with a modifier: 0 plain,
// 1 Shift, 2 Ctrl, 3 Alt.
int function_key(int n, int modifier);

// The keys' sequences that the terminal's abilities name, each with its key,
// for the decoder.
std::vector<std::pair<std::string, int>> terminfo_keys(const Terminfo& caps, KeyFlavour flavour);

}  // namespace terminal
