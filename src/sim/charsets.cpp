// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "sim/charsets.h"

#include <cctype>
#include <cstring>

namespace sim {
namespace baudot {
namespace {

// Indexed by code; 0 where the shift has no character for the code.
constexpr char kLetterChars[32] = {0,   'E', '\n', 'A', ' ', 'S', 'I', 'U', '\r', 'D', 'R', 'J', 'N', 'F', 'C', 'K',
                                   'T', 'Z', 'L',  'W', 'H', 'Y', 'P', 'Q', 'O',  'B', 'G', 0,   'M', 'X', 'V', 0};
// Space, carriage return, line feed and the blank at code 0 sit at the same codes as in
// kLetterChars, so those decode alike in either shift.
constexpr char kFigureChars[32] = {0,   '3', '\n', '-', ' ', '\a', '8', '7', '\r', '$', '4', '\'', ',', '!', ':', '(',
                                   '5', '"', ')',  '2', '#', '6',  '0', '1', '9',  '?', '&', 0,    '.', '/', ';', 0};

// Empty cells hold 0, so the test for a zero `c` keeps a NUL in the text from matching code 0.
int find(const char* table, char c) {
  for (int code = 0; code < 32; ++code)
    if (table[code] == c && c != 0) return code;
  return -1;
}

bool shift_free(char c) { return c == ' ' || c == '\r' || c == '\n'; }

}  // namespace

// Starts in letters and adds a shift only when the next character needs the other table. "A1 B"
// becomes 3, 27, 23, 4, 25: a figures shift before the 1, and none before B because the space has
// reset the state.
std::vector<uint8_t> encode(const std::string& text) {
  std::vector<uint8_t> codes;
  bool figures = false;
  for (char raw : text) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw)));
    if (shift_free(c)) {
      codes.push_back(static_cast<uint8_t>(find(kLetterChars, c)));
      // CR and LF leave the shift as it was, which is also how decode() treats them.
      if (c == ' ') figures = false;
      continue;
    }
    int letter = find(kLetterChars, c);
    int figure = find(kFigureChars, c);
    if (letter >= 0) {
      if (figures) codes.push_back(kLetters);
      figures = false;
      codes.push_back(static_cast<uint8_t>(letter));
    } else if (figure >= 0) {
      if (!figures) codes.push_back(kFigures);
      figures = true;
      codes.push_back(static_cast<uint8_t>(figure));
    }
  }
  return codes;
}

std::optional<char> Decoder::decode(uint8_t code) {
  // Keeps the index inside the 32-entry tables.
  code &= 0x1F;
  if (code == kLetters) {
    figures_ = false;
    return std::nullopt;
  }
  if (code == kFigures) {
    figures_ = true;
    return std::nullopt;
  }
  // With unshift off, the figures state outlasts the space, and the codes of "1 B" from encode()
  // read as "1 ?".
  if (code == kSpace && unshift_on_space_) figures_ = false;
  char c = figures_ ? kFigureChars[code] : kLetterChars[code];
  if (c == 0) return std::nullopt;
  return c;
}

}  // namespace baudot

std::optional<char> on_air(TextMode mode, char c) {
  // Let through ahead of the range test, which drops the other control characters, line feed
  // included.
  if (c == '\r') return c;
  unsigned char u = static_cast<unsigned char>(c);
  if (u < 32 || u > 126) return std::nullopt;
  if (mode == TextMode::kAscii) return c;
  c = static_cast<char>(std::toupper(u));
  if (std::isalnum(static_cast<unsigned char>(c)) || c == ' ') return c;
  // Punctuation each code can carry (the bell is left out: it is no text).
  const char* extra = mode == TextMode::kMorse ? ".,?/=-()':;\"@+" : "-?:$!&#'().,;/\"";
  if (std::strchr(extra, c) != nullptr) return c;
  return std::nullopt;
}

std::string on_air(TextMode mode, const std::string& text) {
  std::string out;
  for (char c : text)
    if (auto sent = on_air(mode, c)) out.push_back(*sent);
  return out;
}

}  // namespace sim
