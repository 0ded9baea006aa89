// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Received text as the PK-232 might send it, the same in every run: what
// the receive-path benchmarks send, and what the profile-guided build's
// training run sends (tools/pgo_train.cpp). No harness needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace flood {

// About `bytes` of printable text in lines of `min_line` to `max_line`
// characters, each ended by a line feed: words of a contact, picked by a
// fixed pseudo-random sequence so that every run sends the same text.
inline std::string received_text(size_t bytes, int min_line, int max_line) {
  static constexpr std::string_view kWords[] = {
      "CQ",  "DE",         "QX0TST", "UR",     "RST",   "599",   "NAME", "SAM",   "QTH",   "TESTVILLE",
      "RIG", "TS440",      "ANT",    "DIPOLE", "WX",    "SUNNY", "TNX",  "FER",   "QSO",   "73",
      "BK",  "KN",         "RYRYRY", "THE",    "QUICK", "BROWN", "FOX",  "JUMPS", "OVER",  "LAZY",
      "DOG", "0123456789", "PSE",    "QSL",    "VIA",   "BURO",  "HW?",  "CPY",   "SOLID", "K"};
  constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  std::string text;
  text.reserve(bytes + static_cast<size_t>(max_line) + 1);
  while (text.size() < bytes) {
    const size_t length = static_cast<size_t>(min_line) + next(static_cast<uint32_t>(max_line - min_line + 1));
    std::string line;
    while (line.size() < length) {
      if (!line.empty()) line += ' ';
      line += kWords[next(kWordCount)];
    }
    line.resize(length);
    text += line;
    text += '\n';
  }
  return text;
}

// The same text with each line ended by CR LF, as the PK-232 sends it
// (a terminal program without a pane, minicom, needs the CR to start its
// next line at the left).
inline std::string crlf_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace flood
