// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
//
// Text on its way to an output that may take it slowly or not at all (the
// save file, the printer, the ADIF copy on a FIFO or a device): what the
// output does not take at once is held and offered again, never waited
// for. An output that has taken nothing for kStallLimit (times the time
// scale, host/time_scale.h) while text waits for it has failed.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

class HeldOutput {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kStallLimit = std::chrono::seconds(10);

  void add(const char* data, size_t size);
  void add(char c) { add(&c, 1); }
  // Offers what is held to `stream`; false once the output has failed (a
  // write error, or nothing taken for kStallLimit).
  bool offer(FILE* stream);
  // Offers it until all is taken or `wait` has passed (the way out);
  // false when something was left.
  bool drain(FILE* stream, Clock::duration wait);
  bool holding() const { return !text_.empty(); }
  // True once text has been offered and some of it is still held.
  bool waiting() const { return offered_ && holding(); }
  size_t size() const { return text_.size() - taken_; }
  void clear();

 private:
  std::string text_;
  size_t taken_ = 0;  // of text_, by the output already
  bool offered_ = false;
  Clock::time_point progress_{};  // when the output last took something
};
