// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "ts440/protocol/ts440_protocol.h"

#include <cstdio>

namespace ts440 {

// Formats TS-440 reports at fixed width, channels cut to two digits by modulo 100, and parses
// channel arguments strictly.
std::string information_report(const Information& info) {
  char text[64];
  // Mode and function must be single digits, or the closing ";" leaves position 37.
  std::snprintf(text, sizeof text, "IF%011lld     +0000000%02d%d%d%d00    ;", info.frequency % 100'000'000'000LL,
                info.channel % 100, info.transmitting ? 1 : 0, info.mode, info.function);
  return text;
}

std::string channel_report(int channel) {
  char text[16];
  std::snprintf(text, sizeof text, "MC %02d;", channel % 100);
  return text;
}

std::optional<int> memory_channel(std::string_view args) {
  // Only one blank is dropped: " 05" gives 5, "5" and "  05" nothing.
  if (!args.empty() && args.front() == ' ') args.remove_prefix(1);
  if (args.size() != 2 || !all_digits(args)) return std::nullopt;
  return (args[0] - '0') * 10 + (args[1] - '0');
}

bool all_digits(std::string_view text) {
  // Without this, the loop would accept empty text.
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace ts440
