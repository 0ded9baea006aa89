// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Runs a simulated device on its virtual clock and collects what it sends,
// with the time each byte became ready.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/device.h"

namespace simtest {

using namespace std::chrono_literals;
using sim::Time;

class Drive {
 public:
  explicit Drive(sim::Device& device) : device_(device) { collect(); }

  void send(std::string_view bytes) {
    for (char c : bytes) device_.receive(static_cast<uint8_t>(c));
    collect();
  }

  // Advances to `until`, stopping at every deadline on the way.
  void run_until(Time until) {
    while (device_.deadline() <= until) {
      Time next = std::max(device_.deadline(), now_);
      if (next == now_ && stalls_++ > 100000) break;  // a device that never moves on
      now_ = next;
      device_.advance(now_);
      collect();
    }
    now_ = std::max(now_, until);
    device_.advance(now_);
    collect();
  }
  void run_for(Time span) { run_until(now_ + span); }

  // Runs until `needle` has arrived or `limit` has passed; true if it came.
  bool run_until_text(std::string_view needle, Time limit) {
    Time end = now_ + limit;
    while (out_.find(needle) == std::string::npos && now_ < end) run_for(std::min<Time>(100ms, end - now_));
    return out_.find(needle) != std::string::npos;
  }

  // The time the first byte of `needle` became ready, or kNever.
  Time time_of(std::string_view needle) const {
    size_t at = out_.find(needle);
    return at == std::string::npos ? sim::kNever : times_[at];
  }

  Time now() const { return now_; }
  const std::string& out() const { return out_; }
  std::string take() {
    std::string all;
    all.swap(out_);
    times_.clear();
    return all;
  }

 private:
  void collect() {
    while (auto byte = device_.next_output()) {
      out_.push_back(static_cast<char>(*byte));
      times_.push_back(now_);
    }
  }

  sim::Device& device_;
  Time now_{0};
  std::string out_;
  std::vector<Time> times_;
  long stalls_ = 0;
};

}  // namespace simtest
