// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// What the fuzz targets share: a check that ends the run with a message
// (libFuzzer then keeps the input), and a fuzz input read as a stream of
// events for a target with a clock: 0xFF n is a pause of n steps (0xFF 0xFF
// the byte 0xFF itself), every other byte is a byte for the parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

namespace fuzz {

struct Event {
  bool pause;
  uint8_t value;  // the byte, or the pause's length in steps
};

class EventReader {
 public:
  EventReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool next(Event* event) {
    if (pos_ >= size_) return false;
    const uint8_t b = data_[pos_++];
    if (b != 0xFF || pos_ >= size_) {
      *event = {false, b};
      return true;
    }
    const uint8_t n = data_[pos_++];
    *event = n == 0xFF ? Event{false, 0xFF} : Event{true, n};
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace fuzz
