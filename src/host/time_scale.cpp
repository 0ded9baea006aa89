// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "host/time_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace host {
namespace {

constexpr double kShortest = 0.01;

double read_time_scale() {
  const char* text = std::getenv("VESKA_TIME_SCALE");
  if (text == nullptr || *text == '\0') return 1.0;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (*end != '\0' || !std::isfinite(value) || value < kShortest || value > 1.0) return 1.0;
  return value;
}

}  // namespace

double time_scale() {
  // The environment is the process's own from its start: read once.
  static const double scale = read_time_scale();
  return scale;
}

std::chrono::steady_clock::duration scaled(std::chrono::steady_clock::duration wait) {
  using Duration = std::chrono::steady_clock::duration;
  const Duration floor = std::min<Duration>(wait, std::chrono::milliseconds(1));
  const auto shortened = Duration(static_cast<Duration::rep>(static_cast<double>(wait.count()) * time_scale()));
  return std::max(shortened, floor);
}

}  // namespace host
