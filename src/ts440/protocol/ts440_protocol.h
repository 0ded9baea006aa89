// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The TS-440's computer interface, written once for every side that speaks
// it: the status line reading its reports (ts440/), the hamlib: line that
// plays a TS-440 in front of another rig (hamlib/) and the simulated TS-440
// (sim/). Commands and answers are ASCII, each ended by ";": a two-letter
// name, then its arguments ("FA00014250000;", "MC 05;"); a command asked
// without arguments ("IF;") is a query. Plain code with no dependencies.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ts440 {

// What a TS-440 answers to "ID;"; rig-control programs check each setting
// by asking it.
inline constexpr const char* kIdentity = "ID004;";

// A command longer than any TS-440 command is refused whole.
inline constexpr size_t kLongestCommand = 16;

// The information report, 38 characters from the "I" of "IF" to the ";":
// IF, frequency in hertz (2-12), five blanks (13-17), RIT/XIT offset
// (18-22), RIT and XIT flags (23, 24), "0" (25), memory channel (26-27),
// transmit (28), mode (29), function (30), scan (31), split (32), four
// blanks (33-36), ";".
namespace report {
inline constexpr int kFrequency = 2;  // eleven digits, 2-12
inline constexpr int kKhzDigits = 5;  // 5-9: 10 MHz down to 1 kHz
inline constexpr int kFractionDigits = 10;  // 10-12: 100 Hz, 10 Hz, 1 Hz
inline constexpr int kChannel = 26;
inline constexpr int kTransmit = 28;
inline constexpr int kMode = 29;
inline constexpr int kFunction = 30;
inline constexpr int kLength = 38;
}  // namespace report

// What an information report carries.
struct Information {
  long long frequency = 0;  // hertz, of the present VFO or channel
  int channel = 0;  // 0-99
  bool transmitting = false;
  int mode = 0;  // 1 LSB, 2 USB, 3 CW, 4 FM, 5 AM, 6 FSK; 0 none
  int function = 0;  // 0 VFO A, 1 VFO B, 2 memory
  bool operator==(const Information&) const = default;
};

std::string information_report(const Information& info);

// The answer to "MC;": "MC 05;".
std::string channel_report(int channel);

// The channel "MC05" and "MC 05" both name (their arguments "05", " 05");
// nothing for anything else.
std::optional<int> memory_channel(std::string_view args);

// Whether `text` is one digit or more and nothing else.
bool all_digits(std::string_view text);

}  // namespace ts440
