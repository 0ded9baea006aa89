// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "logbook/held_output.h"

#include <utility>

#include "dos/files.h"
#include "host/time_scale.h"

namespace {

// What has been taken is cut off the front once it is this much.
constexpr size_t kTakenKept = size_t{64} * 1024;

}  // namespace

void HeldOutput::add(const char* data, size_t size) { text_.append(data, size); }

void HeldOutput::clear() {
  text_.clear();
  taken_ = 0;
  offered_ = false;
}

bool HeldOutput::offer(FILE* stream) {
  // The output's time starts when it is first offered the text.
  if (!offered_) progress_ = Clock::now();
  offered_ = true;
  while (taken_ < text_.size()) {
    const long n = write_some(stream, text_.data() + taken_, text_.size() - taken_);
    if (n < 0) return false;
    if (n == 0) {
      if (taken_ >= kTakenKept) text_.erase(0, std::exchange(taken_, 0));
      return Clock::now() - progress_ < host::scaled(kStallLimit);
    }
    taken_ += static_cast<size_t>(n);
    progress_ = Clock::now();
  }
  clear();
  return true;
}

bool HeldOutput::drain(FILE* stream, Clock::duration wait) {
  const Clock::time_point until = Clock::now() + wait;
  for (;;) {
    if (!offer(stream)) return false;
    if (!holding()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    wait_writable(stream, static_cast<int>(left));
  }
}
