// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "sim/paced_line.h"

#include <algorithm>

namespace sim {

// The device is held by reference and must outlive the line.
PacedLine::PacedLine(Device& device) : device_(device) { set_speed(device.default_baud()); }

void PacedLine::set_speed(long baud, int bits_per_char) {
  if (baud <= 0) baud = device_.default_baud();
  // Ten bits at 1200 baud give 8333 microseconds. A byte already under way keeps the finishing
  // time it was given.
  char_time_ = Time(std::max<long long>(1, 1'000'000LL * bits_per_char / baud));
}

// An idle line starts the byte at the time of the last advance(), so the caller brings the clock
// up to date first.
void PacedLine::send(uint8_t byte) {
  inbound_.push_back(byte);
  if (!inbound_busy_) start_inbound(now_);
}

std::optional<uint8_t> PacedLine::take() {
  if (delivered_.empty()) return std::nullopt;
  uint8_t byte = delivered_.front();
  delivered_.pop_front();
  return byte;
}

void PacedLine::start_inbound(Time at) {
  if (inbound_.empty()) return;
  inbound_busy_ = true;
  inbound_byte_ = inbound_.front();
  inbound_.pop_front();
  inbound_done_ = at + char_time_;
}

// Takes one byte at a time; the rest of the output stays queued in the device until the line is
// free.
void PacedLine::start_outbound(Time at) {
  if (outbound_busy_) return;
  std::optional<uint8_t> byte = device_.next_output();
  if (!byte) return;
  outbound_busy_ = true;
  outbound_byte_ = *byte;
  outbound_done_ = at + char_time_;
}

Time PacedLine::deadline() const {
  Time next = std::min(inbound_busy_ ? inbound_done_ : kNever, device_.deadline());
  return std::min(next, outbound_busy_ ? outbound_done_ : kNever);
}

void PacedLine::advance(Time now) {
  if (now < now_) return;
  // Events in the order of their times, so that a device's answer to a byte
  // starts on the line no earlier than the byte arrived.
  for (;;) {
    start_outbound(now_);
    // A device deadline already past counts as due now, so the clock never steps back.
    Time next = std::max(deadline(), now_);
    if (next > now) break;
    now_ = next;
    // The device must reach this moment before receive(), which takes its byte at the time of the
    // last advance().
    device_.advance(now_);
    if (inbound_busy_ && inbound_done_ <= now_) {
      inbound_busy_ = false;
      device_.receive(inbound_byte_);
      start_inbound(now_);
    }
    if (outbound_busy_ && outbound_done_ <= now_) {
      outbound_busy_ = false;
      delivered_.push_back(outbound_byte_);
    }
  }
  now_ = now;
  device_.advance(now_);
  start_outbound(now_);
}

}  // namespace sim
