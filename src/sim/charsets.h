// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The character sets of the PK-232's text modes, and the Baudot (ITA2, US
// teleprinter figures) code with its letters and figures shifts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

enum class TextMode { kBaudot, kAscii, kMorse, kAmtor };

// What `c` becomes on the air in `mode`: upper case for all but ASCII, and
// nothing for a character the mode cannot send. A carriage return stays.
std::optional<char> on_air(TextMode mode, char c);
std::string on_air(TextMode mode, const std::string& text);

namespace baudot {

inline constexpr uint8_t kLetters = 0x1F;
inline constexpr uint8_t kFigures = 0x1B;
inline constexpr uint8_t kSpace = 0x04;

// Codes for `text` as a sender that relies on unshift-on-space sends it:
// after a space it counts itself in letters again and sends no letters
// shift before a letter. Characters without a code are left out.
std::vector<uint8_t> encode(const std::string& text);

// The receiving side, one code at a time.
class Decoder {
 public:
  explicit Decoder(bool unshift_on_space = true) : unshift_on_space_(unshift_on_space) {}
  void set_unshift_on_space(bool on) { unshift_on_space_ = on; }
  // The character for `code` (0 to 31), or none for a shift or blank.
  std::optional<char> decode(uint8_t code);

 private:
  bool unshift_on_space_;
  bool figures_ = false;
};

}  // namespace baudot
}  // namespace sim
