// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// A small random generator whose sequence is the same on every platform,
// so that a seed repeats a simulated run exactly.
#pragma once

#include <cstdint>

namespace sim {

class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next() {  // splitmix64
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A number from `low` to `high`, both included.
  long between(long low, long high) { return low + static_cast<long>(next() % static_cast<uint64_t>(high - low + 1)); }

 private:
  uint64_t state_;
};

}  // namespace sim
