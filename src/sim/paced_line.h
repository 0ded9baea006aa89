// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The serial line between the computer and a simulated device, at the
// line's character rate in both directions: a byte from the computer
// reaches the device one character time after it was written, and the
// device's output reaches the computer one character at a time. While a
// byte is on its way from the computer the line cannot take another, as a
// UART's transmitter would be busy.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "sim/device.h"

namespace sim {

class PacedLine {
 public:
  explicit PacedLine(Device& device);

  // Bits per character: start bit, data bits, parity bit, stop bits.
  void set_speed(long baud, int bits_per_char = 10);

  // Computer side. A byte written while the line is busy waits its turn
  // rather than being lost.
  bool can_send() const { return !inbound_busy_ && inbound_.empty(); }
  void send(uint8_t byte);
  std::optional<uint8_t> take();
  bool has_delivered() const { return !delivered_.empty(); }

  void advance(Time now);
  // The next moment something happens on the line or in the device.
  Time deadline() const;

 private:
  void start_inbound(Time at);
  void start_outbound(Time at);

  Device& device_;
  Time now_{0};
  Time char_time_;

  std::deque<uint8_t> inbound_;  // written, not yet on the line
  bool inbound_busy_ = false;
  uint8_t inbound_byte_ = 0;
  Time inbound_done_ = kNever;

  bool outbound_busy_ = false;
  uint8_t outbound_byte_ = 0;
  Time outbound_done_ = kNever;
  std::deque<uint8_t> delivered_;  // arrived at the computer
};

}  // namespace sim
