// What the receive-path benchmarks share: received text as the PK-232 might
// send it, a writer that pushes it down a pseudo-terminal while the
// program's terminal is read.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "harness/terminal.h"
#include "proc_cpu.h"

namespace flood {

// About `bytes` of printable text in lines of `min_line` to `max_line`
// characters, each ended by a line feed: words of a contact, picked by a
// fixed pseudo-random sequence so that every run sends the same text.
inline std::string received_text(size_t bytes, int min_line, int max_line) {
  static constexpr std::string_view kWords[] = {
      "CQ",    "DE",   "QX0TST", "UR",    "RST",  "599",   "NAME",  "SAM",   "QTH",   "TESTVILLE",
      "RIG",   "TS440", "ANT",   "DIPOLE", "WX",  "SUNNY", "TNX",   "FER",   "QSO",   "73",
      "BK",    "KN",   "RYRYRY", "THE",   "QUICK", "BROWN", "FOX",  "JUMPS", "OVER",  "LAZY",
      "DOG",   "0123456789", "PSE", "QSL",  "VIA",  "BURO",  "HW?",  "CPY",   "SOLID", "K"};
  constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  std::string text;
  text.reserve(bytes + static_cast<size_t>(max_line) + 1);
  while (text.size() < bytes) {
    const size_t length =
        static_cast<size_t>(min_line) + next(static_cast<uint32_t>(max_line - min_line + 1));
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

// Writes all of `bytes` to the pseudo-terminal master `fd` as fast as the
// line takes them, reading `term` meanwhile so that the program on the
// other side never waits to write to its own terminal.
inline void write_all(int fd, std::string_view bytes, harness::Terminal& term) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    term.pump();
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, 1);
  }
}

}  // namespace flood
