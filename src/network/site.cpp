// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "network/site.h"

#include <algorithm>

namespace network {

// Finds how far back contacts are told, and steps a telling round the held contacts.
void told_since(std::time_t now, int& date, int& minute) {
  const std::time_t since = now - static_cast<std::time_t>(kToldHours) * 3600;
  const std::tm utc = *std::gmtime(&since);
  date = (utc.tm_year + 1900) * 10000 + (utc.tm_mon + 1) * 100 + utc.tm_mday;
  minute = utc.tm_hour * 60 + utc.tm_min;
}

void Telling::ask(std::size_t held) { left_ = held; }

bool Telling::next(std::size_t held, std::size_t& index) {
  if (left_ == 0 || held == 0) return false;
  // Shrinks with held. After ask(3) with at_ at 1, the indexes are 1, 2, 0.
  left_ = std::min(left_, held) - 1;
  if (at_ >= held) at_ = 0;
  index = at_++;
  return true;
}

}  // namespace network
