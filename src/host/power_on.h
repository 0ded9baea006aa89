// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// A part of the platform made before anything runs and never destroyed:
// constant-initialised, so that reaching it follows no pointer and tests
// nothing, and in a union, so that no destructor runs at exit (a line or
// hook still registered then may belong to objects already gone).
// power_cycle makes it anew in place.
#pragma once

#include <memory>

namespace platform {

template <typename Part>
union PoweredOn {
  Part part;

  constexpr PoweredOn() : part() {}
  ~PoweredOn() {}

  void power_cycle() {
    std::destroy_at(&part);
    std::construct_at(&part);
  }
};

}  // namespace platform
