// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// A simulated device on a serial line, with no I/O of its own: bytes in
// from the computer, bytes out to it, and a virtual clock that its owner
// advances. The same models serve the in-process COM-port backends, the
// standalone veska-sim and the unit tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace sim {

// Virtual time since the device was made.
using Time = std::chrono::microseconds;
inline constexpr Time kNever = Time::max();

class Device {
 public:
  virtual ~Device() = default;

  // Runs the device's own timers up to `now` (never backwards).
  virtual void advance(Time now) = 0;
  // When the device next has something to do by itself, or kNever.
  virtual Time deadline() const { return kNever; }

  // A byte from the computer, at the time of the last advance().
  virtual void receive(uint8_t byte) = 0;
  // The next byte for the computer, if one is ready.
  virtual std::optional<uint8_t> next_output() = 0;

  // The line speed the real device is usually run at.
  virtual long default_baud() const = 0;
};

}  // namespace sim
