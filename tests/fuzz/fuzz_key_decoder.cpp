// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The key decoder: whatever bytes the terminal sends, at whatever pace,
// become PC key codes (0-255, or 256 + a scan code) and nothing is held
// for ever; the mouse wheel's keys come only from an SGR mouse report
// ("ESC [ <").
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "terminal/keyboard.h"

namespace {

using terminal::KeyDecoder;
using namespace std::chrono_literals;

// A pause step: 255 steps reach past the Escape-digit window.
constexpr auto kStep = 8ms;

void take_keys(KeyDecoder& decoder, bool mouse_report_seen) {
  while (decoder.has_key()) {
    const int key = decoder.pop_key();
    FUZZ_CHECK(key >= 0 && key < terminal::kExtended + 256);
    const bool wheel =
        key == terminal::kExtended + terminal::kWheelUpScan || key == terminal::kExtended + terminal::kWheelDownScan;
    FUZZ_CHECK(!wheel || mouse_report_seen);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the flavour and whether a terminfo entry adds
  // sequences of its own (some clash with the built-in ones on purpose).
  const auto flavour = (data[0] & 1) ? terminal::KeyFlavour::shifted_f11_f12 : terminal::KeyFlavour::xterm;
  std::vector<std::pair<std::string, int>> terminfo;
  if (data[0] & 2)
    terminfo = {{"\x1bOP", terminal::function_key(1, 0)},
                {"\x1b[11~", terminal::function_key(1, 0)},
                {"\x1b[A", terminal::kExtended + 72},
                {"\x1b", terminal::kExtended + 1}};
  KeyDecoder decoder(flavour, terminfo);
  auto now = KeyDecoder::Clock::time_point{} + 1h;
  fuzz::EventReader events(data + 1, size - 1);
  fuzz::Event event;
  uint32_t last_bytes = 0;  // the last three bytes fed
  bool mouse_report_seen = false;
  while (events.next(&event)) {
    if (event.pause) {
      now += kStep * event.value;
      decoder.tick(now);
    } else {
      decoder.feed(event.value, now);
      last_bytes = ((last_bytes << 8) | event.value) & 0xFFFFFF;
      mouse_report_seen = mouse_report_seen || last_bytes == 0x1B5B3C;  // ESC [ <
    }
    take_keys(decoder, mouse_report_seen);
  }
  // Given time, everything held is delivered and no deadline is left.
  now += 1h;
  decoder.tick(now);
  take_keys(decoder, mouse_report_seen);
  FUZZ_CHECK(decoder.deadline() == KeyDecoder::Clock::time_point::max());
  return 0;
}
