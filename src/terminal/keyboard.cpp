// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "terminal/keyboard.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "terminal/cp437.h"

namespace terminal {
namespace {

enum Modifier { kPlain = 0, kShift = 1, kCtrl = 2, kAlt = 3 };

// Scan codes of the editing and cursor keys: plain (Shift gives the same on
// the PC), Ctrl and Alt.
struct EditKey {
  int plain, ctrl, alt;
};
constexpr EditKey kHome{71, 119, 151}, kUp{72, 141, 152}, kPgUp{73, 132, 153}, kLeft{75, 115, 155},
    kRight{77, 116, 157}, kEnd{79, 117, 159}, kDown{80, 145, 160}, kPgDn{81, 118, 161}, kIns{82, 146, 162},
    kDel{83, 147, 163};

int edit_key(const EditKey& k, int modifier) {
  if (modifier == kCtrl) return kExtended + k.ctrl;
  if (modifier == kAlt) return kExtended + k.alt;
  return kExtended + k.plain;
}

// xterm's modifier parameter (1 + bit sum of Shift 1, Alt 2, Ctrl 4). The
// PC has one code per key for each of Shift, Ctrl and Alt; combinations
// take the strongest.
int modifier_of_param(int param) {
  const int bits = param - 1;
  if (bits & 2) return kAlt;
  if (bits & 4) return kCtrl;
  if (bits & 1) return kShift;
  return kPlain;
}

// Function keys as "\e[<n>~": the numbers of F1 to F12.
constexpr std::array<int, 12> kTildeNumbers = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
// Shift-F1 to Shift-F10 on the Linux console and rxvt (their F11 to F20).
constexpr std::array<int, 10> kShiftedNumbers = {23, 24, 25, 26, 28, 29, 31, 32, 33, 34};

// Cursor keys with a letter final: CSI/SS3 <letter>.
struct LetterKey {
  char letter;
  const EditKey* key;
};
constexpr std::array<LetterKey, 6> kLetterKeys = {
    {{'A', &kUp}, {'B', &kDown}, {'C', &kRight}, {'D', &kLeft}, {'H', &kHome}, {'F', &kEnd}}};
// Editing keys as "\e[<n>~" (1 and 7 are Home, 4 and 8 End in the VT220,
// Linux console and rxvt conventions).
struct TildeKey {
  int number;
  const EditKey* key;
};
constexpr std::array<TildeKey, 8> kTildeKeys = {
    {{1, &kHome}, {2, &kIns}, {3, &kDel}, {4, &kEnd}, {5, &kPgUp}, {6, &kPgDn}, {7, &kHome}, {8, &kEnd}}};

// Alt-letters: the PC's scan codes of the letter keys, a to z.
constexpr std::array<int, 26> kLetterScan = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                             49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

std::string csi(int number, char final_byte) { return "\x1b[" + std::to_string(number) + final_byte; }
std::string csi_mod(int number, int param, char final_byte) {
  return "\x1b[" + std::to_string(number) + ";" + std::to_string(param) + final_byte;
}

// Every sequence of the built-in conventions, with the key it means.
std::map<std::string, int> builtin_table(KeyFlavour flavour) {
  std::map<std::string, int> t;
  auto add = [&t](const std::string& seq, int key) { t.emplace(seq, key); };

  for (int n = 1; n <= 12; ++n) {
    const int number = kTildeNumbers[n - 1];
    const bool shifted_here = flavour == KeyFlavour::shifted_f11_f12 && n >= 11;
    if (!shifted_here) add(csi(number, '~'), function_key(n, kPlain));
    add(csi(number, '^'), function_key(n, kCtrl));  // rxvt
    add(csi(number, '$'), function_key(n, kShift));  // rxvt
    add(csi(number, '@'), function_key(n, kCtrl));  // rxvt Ctrl-Shift
    for (int param = 2; param <= 8; ++param)
      add(csi_mod(number, param, '~'), function_key(n, modifier_of_param(param)));
    if (n <= 4) {
      const char letter = static_cast<char>('P' + n - 1);
      add(std::string("\x1bO") + letter, function_key(n, kPlain));
      add(std::string("\x1b[") + letter, function_key(n, kPlain));  // some older xterms
      for (int param = 2; param <= 8; ++param) {
        add(csi_mod(1, param, letter), function_key(n, modifier_of_param(param)));
        add("\x1bO" + std::to_string(param) + letter, function_key(n, modifier_of_param(param)));
      }
    }
    if (n <= 5) add(std::string("\x1b[[") + static_cast<char>('A' + n - 1), function_key(n, kPlain));  // Linux console
  }
  for (int i = 0; i < 10; ++i) add(csi(kShiftedNumbers[i], '~'), function_key(i + 1, kShift));
  for (int i = 0; i < 10; ++i) add(csi(kShiftedNumbers[i], '$'), function_key(i + 1, kShift));

  for (const LetterKey& k : kLetterKeys) {
    add(std::string("\x1b[") + k.letter, edit_key(*k.key, kPlain));
    add(std::string("\x1bO") + k.letter, edit_key(*k.key, kPlain));
    for (int param = 2; param <= 8; ++param)
      add(csi_mod(1, param, k.letter), edit_key(*k.key, modifier_of_param(param)));
  }
  for (int i = 0; i < 4; ++i) {  // rxvt: Shift-arrows \e[a..d, Ctrl-arrows \eOa..d
    const EditKey* arrow = kLetterKeys[i].key;
    add(std::string("\x1b[") + static_cast<char>('a' + i), edit_key(*arrow, kShift));
    add(std::string("\x1bO") + static_cast<char>('a' + i), edit_key(*arrow, kCtrl));
  }
  for (const TildeKey& k : kTildeKeys) {
    add(csi(k.number, '~'), edit_key(*k.key, kPlain));
    add(csi(k.number, '$'), edit_key(*k.key, kShift));
    add(csi(k.number, '^'), edit_key(*k.key, kCtrl));
    for (int param = 2; param <= 8; ++param)
      add(csi_mod(k.number, param, '~'), edit_key(*k.key, modifier_of_param(param)));
  }
  add("\x1b[Z", kExtended + 15);  // Shift-Tab

  // Alt as an Escape prefix (rxvt, and xterm with metaSendsEscape): Escape
  // before any unmodified sequence above.
  std::map<std::string, int> alt;
  for (const auto& [seq, key] : t) {
    const int scan = key - kExtended;
    int alt_key = -1;
    for (int n = 1; n <= 12; ++n)
      if (key == function_key(n, kPlain)) alt_key = function_key(n, kAlt);
    for (const EditKey* k : {&kHome, &kUp, &kPgUp, &kLeft, &kRight, &kEnd, &kDown, &kPgDn, &kIns, &kDel})
      if (scan == k->plain) alt_key = edit_key(*k, kAlt);
    if (alt_key >= 0) alt.emplace("\x1b" + seq, alt_key);
  }
  t.insert(alt.begin(), alt.end());
  return t;
}

bool is_final_byte(uint8_t b) { return b >= 0x40 && b <= 0x7E; }
// A parameter (0x30-0x3F) or intermediate (0x20-0x2F) byte.
bool is_sequence_byte(uint8_t b) { return b >= 0x20 && b <= 0x3F; }

// ESC ] (OSC), ESC P (DCS), ESC X (SOS), ESC ^ (PM) and ESC _ (APC) begin a
// string that runs to BEL or ESC \.
bool is_string_introducer(char c) { return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_'; }

constexpr uint8_t kCan = 0x18, kSub = 0x1A, kBel = 0x07;

}  // namespace

int function_key(int n, int modifier) {
  if (n >= 11) {
    static constexpr int kF11[4] = {133, 135, 137, 139};
    return kExtended + kF11[modifier] + (n - 11);
  }
  static constexpr int kF1[4] = {59, 84, 94, 104};
  return kExtended + kF1[modifier] + (n - 1);
}

std::vector<std::pair<std::string, int>> terminfo_keys(const Terminfo& caps, KeyFlavour flavour) {
  std::vector<std::pair<std::string, int>> keys;
  auto add = [&](Cap cap, int key) {
    if (caps.has(cap)) keys.emplace_back(caps.string(cap), key);
  };
  static constexpr Cap kFunction[12] = {Cap::kKf1, Cap::kKf2, Cap::kKf3, Cap::kKf4,  Cap::kKf5,  Cap::kKf6,
                                        Cap::kKf7, Cap::kKf8, Cap::kKf9, Cap::kKf10, Cap::kKf11, Cap::kKf12};
  // Where F11 and F12 send what Shift-F1 and Shift-F2 send, the shifted
  // meaning wins: only the latter are bound.
  const int last = flavour == KeyFlavour::shifted_f11_f12 ? 10 : 12;
  for (int n = 1; n <= last; ++n) add(kFunction[n - 1], function_key(n, kPlain));
  static constexpr std::pair<Cap, int> kEdit[] = {{Cap::kKhome, kHome.plain},
                                                  {Cap::kKcuu1, kUp.plain},
                                                  {Cap::kKpp, kPgUp.plain},
                                                  {Cap::kKcub1, kLeft.plain},
                                                  {Cap::kKcuf1, kRight.plain},
                                                  {Cap::kKend, kEnd.plain},
                                                  {Cap::kKcud1, kDown.plain},
                                                  {Cap::kKnp, kPgDn.plain},
                                                  {Cap::kKich1, kIns.plain},
                                                  {Cap::kKdch1, kDel.plain},
                                                  {Cap::kKcbt, 15}};
  for (const auto& [cap, scan] : kEdit) add(cap, kExtended + scan);
  return keys;
}

KeyFlavour flavour_for_term(const char* term) {
  if (term == nullptr) return KeyFlavour::xterm;
  if (std::strncmp(term, "linux", 5) == 0 || std::strncmp(term, "rxvt", 4) == 0) return KeyFlavour::shifted_f11_f12;
  return KeyFlavour::xterm;
}

KeyDecoder::KeyDecoder(KeyFlavour flavour, const std::vector<std::pair<std::string, int>>& terminfo)
    : table_(builtin_table(flavour)) {
  for (const auto& [seq, key] : terminfo)
    if (seq.size() > 1 && seq[0] == '\x1b') table_[seq] = key;
}

int KeyDecoder::pop_key() {
  if (keys_.empty()) return -1;
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::feed(const std::string& bytes, Clock::time_point now) {
  for (char c : bytes) feed(static_cast<uint8_t>(c), now);
}

void KeyDecoder::feed(uint8_t byte, Clock::time_point now) {
  tick(now);
  if (skip_ != Skip::none && skip_byte(byte, now)) return;
  if (!pending_.empty()) {
    if (byte == 0x1b && pending_.size() >= 2 && pending_[1] != '\x1b') {
      // A new Escape in the middle of a sequence: the first was cut short.
      flush_pending();
    } else {
      pending_.push_back(static_cast<char>(byte));
      continue_sequence(byte, now);
      return;
    }
  }
  if (prefix_open_ && take_prefix_byte(byte, now)) return;
  if (byte == 0x1b) {
    start_sequence(now);
    return;
  }
  plain_byte(byte);
}

void KeyDecoder::start_sequence(Clock::time_point now) {
  pending_ = "\x1b";
  pending_deadline_ = now + kEscapeWait;
}

// A CSI or SS3 sequence past its introducer, alone or after the Escape of
// an Alt.
bool KeyDecoder::in_control_sequence() const {
  const size_t at = introducer_at();
  return pending_.size() > at + 1 && (pending_[at] == '[' || pending_[at] == 'O');
}

bool KeyDecoder::in_csi() const { return pending_[introducer_at()] == '['; }

void KeyDecoder::continue_sequence(uint8_t byte, Clock::time_point now) {
  // Past the Escape, a sequence waits for its next byte as long as a slow
  // link may take; "ESC ESC" is two Escape keys as soon as a lone one is.
  const bool introduced = pending_.size() > 2 || pending_[1] != '\x1b';
  pending_deadline_ = now + (introduced ? kSequenceGap : kEscapeWait);
  if (pending_.size() == 2 && is_string_introducer(pending_[1])) {
    pending_.clear();
    skip_ = Skip::string;
    skip_escape_ = false;
    skip_until_ = now + kSequenceGap;
    return;
  }
  auto exact = table_.find(pending_);
  if (exact != table_.end()) {
    emit(exact->second);
    pending_.clear();
    return;
  }
  auto next = table_.lower_bound(pending_);
  if (next != table_.end() && next->first.compare(0, pending_.size(), pending_) == 0) return;  // a prefix: wait

  if (in_control_sequence()) {
    // An unknown sequence is swallowed whole once it ends, so none of its
    // letters ever reaches a field or the PK-232.
    if (is_final_byte(byte)) {
      if (byte == 'y') take_mode_report();
      if (byte == 'M') take_mouse_report();
      pending_.clear();
    } else if (byte == kCan || byte == kSub || (!is_sequence_byte(byte) && !in_csi())) {
      pending_.clear();  // cancelled; SS3 takes one byte more, whatever it is
    } else if (!is_sequence_byte(byte) || pending_.size() >= kLongestKept) {
      // A CSI holding a byte no sequence has (a control, DEL, a byte past
      // ASCII) is malformed, and one this long can be no key: either is
      // dropped up to its final byte, answer and all.
      pending_.clear();
      skip_ = Skip::sequence;
      skip_until_ = now + kSequenceGap;
    }
    return;
  }
  if (pending_.size() == 2) {
    pending_.clear();
    alt_of(byte);
    return;
  }
  // "\e\e" followed by something that is no Alt form: two Escapes, then
  // the byte on its own.
  pending_.clear();
  emit(27);
  emit(27);
  plain_byte(byte);
}

// Escape and one more byte together: the terminal's Alt plus that key.
void KeyDecoder::alt_of(uint8_t byte) {
  if (byte >= 'a' && byte <= 'z') return emit(kExtended + kLetterScan[byte - 'a']);
  if (byte >= 'A' && byte <= 'Z') return emit(kExtended + kLetterScan[byte - 'A']);
  if (byte >= '1' && byte <= '9') return emit(kExtended + 120 + (byte - '1'));
  if (byte == '0') return emit(kExtended + 129);
  if (byte == '-') return emit(kExtended + 130);
  if (byte == '=') return emit(kExtended + 131);
  emit(27);
  plain_byte(byte);
}

std::pair<int, int> KeyDecoder::pop_mode_report() {
  if (mode_reports_.empty()) return {-1, -1};
  const auto report = mode_reports_.front();
  mode_reports_.pop_front();
  return report;
}

// pending_ is a whole control sequence ending in 'y': keeps it if it is a
// mode report.
bool KeyDecoder::take_mode_report() {
  int mode = 0, value = 0;
  char dollar = 0, final_byte = 0;
  int consumed = 0;
  if (std::sscanf(pending_.c_str(), "\x1b[?%d;%d%c%c%n", &mode, &value, &dollar, &final_byte, &consumed) != 4 ||
      dollar != '$' || final_byte != 'y' || static_cast<size_t>(consumed) != pending_.size())
    return false;
  // Only the last few are kept: a terminal answers what it is asked.
  if (mode_reports_.size() < 8) mode_reports_.emplace_back(mode, value);
  return true;
}

// A mouse report in xterm's SGR form, "ESC [ < button ; column ; row M":
// the wheel turned up (button 64) or down (65), with or without Shift,
// Alt or Ctrl held, is a key; buttons and motion are nothing.
bool KeyDecoder::take_mouse_report() {
  int button = 0, col = 0, row = 0;
  char final_byte = 0;
  int consumed = 0;
  if (std::sscanf(pending_.c_str(), "\x1b[<%d;%d;%d%c%n", &button, &col, &row, &final_byte, &consumed) != 4 ||
      final_byte != 'M' || static_cast<size_t>(consumed) != pending_.size())
    return false;
  const int wheel = button & ~0x1C;  // the modifier bits
  if (wheel == 64) emit(kExtended + kWheelUpScan);
  if (wheel == 65) emit(kExtended + kWheelDownScan);
  return true;
}

void KeyDecoder::flush_pending() {
  const std::string seq = pending_;
  pending_.clear();
  if (seq.size() == 1) {
    emit(27);
    return;
  }
  if (seq.size() == 2) {  // "\e[" or "\eO" alone: Alt-[ / Alt-O; "\e\e": two Escapes
    if (seq[1] == '\x1b') {
      emit(27);
      emit(27);
    } else {
      alt_of(static_cast<uint8_t>(seq[1]));
    }
  }
  // A longer sequence cut short is dropped: its bytes are no typing.
}

// A byte of what is being dropped: a sequence ends with its final byte (an
// Escape ends it too, and begins the next), a string with BEL or ESC \ (CAN
// and SUB cancel either). A pause longer than kSequenceGap ends the
// dropping before the byte. False for a byte that is not dropped.
bool KeyDecoder::skip_byte(uint8_t byte, Clock::time_point now) {
  skip_until_ = now + kSequenceGap;
  if (byte == kCan || byte == kSub) {
    skip_ = Skip::none;
    return true;
  }
  if (skip_ == Skip::sequence) {
    if (is_final_byte(byte) || byte == 0x1b) skip_ = Skip::none;
    return byte != 0x1b;
  }
  if (byte == kBel || (skip_escape_ && byte == '\\')) {
    skip_ = Skip::none;
    return true;
  }
  skip_escape_ = byte == 0x1b;
  return true;
}

void KeyDecoder::tick(Clock::time_point now) {
  if (skip_ != Skip::none && now >= skip_until_) skip_ = Skip::none;
  if (!pending_.empty() && now >= pending_deadline_) {
    const bool lone_escape = pending_.size() == 1;
    flush_pending();
    if (lone_escape) {
      prefix_open_ = true;
      prefix_modifier_ = 0;
      prefix_until_ = now + kPrefixWindow;
    }
  }
  if (prefix_open_ && now >= prefix_until_) end_prefix();
}

KeyDecoder::Clock::time_point KeyDecoder::deadline() const {
  if (!pending_.empty()) return pending_deadline_;
  if (prefix_open_ && prefix_modifier_ != 0) return prefix_until_;
  return Clock::time_point::max();
}

void KeyDecoder::end_prefix() {
  if (prefix_modifier_ != 0) plain_byte(static_cast<uint8_t>(prefix_modifier_));
  prefix_open_ = false;
  prefix_modifier_ = 0;
}

// After a lone Escape: a digit is a function key, and s, c or a before it
// adds Shift, Ctrl or Alt. Returns false when the byte is to be handled as
// usual (the window is then closed).
bool KeyDecoder::take_prefix_byte(uint8_t byte, Clock::time_point now) {
  if (byte >= '0' && byte <= '9') {
    const int n = byte == '0' ? 10 : byte - '0';
    int modifier = kPlain;
    switch (prefix_modifier_ | 0x20) {
      case 's': modifier = kShift; break;
      case 'c': modifier = kCtrl; break;
      case 'a': modifier = kAlt; break;
      default: break;
    }
    prefix_open_ = false;
    prefix_modifier_ = 0;
    emit(function_key(n, modifier));
    return true;
  }
  const int lower = byte | 0x20;
  if (prefix_modifier_ == 0 && (lower == 's' || lower == 'c' || lower == 'a')) {
    prefix_modifier_ = byte;
    prefix_until_ = now + kPrefixWindow;
    return true;
  }
  end_prefix();
  return false;
}

void KeyDecoder::plain_byte(uint8_t byte) {
  if (byte >= 0x80 || utf8_needed_ > 0) return utf8_byte(byte);
  switch (byte) {
    case 0x7f: return emit(8);  // what terminals send for Backspace
    case 0x00: return emit(kExtended + 3);  // Ctrl-@ / Ctrl-Space, as on the PC
    case '\n': return emit(10);
    default: return emit(byte);
  }
}

// Typed text beyond ASCII arrives as UTF-8; a character that code page 437
// has becomes its code, any other is dropped.
void KeyDecoder::utf8_byte(uint8_t byte) {
  if (utf8_needed_ > 0 && (byte & 0xC0) == 0x80) {
    utf8_value_ = (utf8_value_ << 6) | (byte & 0x3F);
    if (--utf8_needed_ == 0) {
      const int code = unicode_to_cp437(utf8_value_);
      if (code > 0) emit(code);
    }
    return;
  }
  utf8_needed_ = 0;
  if (byte < 0x80) return plain_byte(byte);
  if ((byte & 0xE0) == 0xC0) {
    utf8_value_ = byte & 0x1F;
    utf8_needed_ = 1;
  } else if ((byte & 0xF0) == 0xE0) {
    utf8_value_ = byte & 0x0F;
    utf8_needed_ = 2;
  } else if ((byte & 0xF8) == 0xF0) {
    utf8_value_ = byte & 0x07;
    utf8_needed_ = 3;
  }
}

}  // namespace terminal
