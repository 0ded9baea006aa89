// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The one way state lives for the whole run: made before anything runs, as
// a PC's is at power-on, and never destroyed. A part with a constant
// constructor is constant-initialised (constinit), so that reaching it
// follows no pointer and tests nothing; in a union, no destructor runs at
// exit (a line, hook or stream still registered then may belong to objects
// already gone, and an exit hook may still use the part). power_cycle makes
// it anew in place, for the parts a test starts afresh (machine/power.h).
#pragma once

#include <memory>

namespace host {

template <typename Part>
union PoweredOn {
  Part part;

  constexpr PoweredOn() : part() {}
  // Not "= default": a union's defaulted destructor would be deleted.
  ~PoweredOn() {}  // NOLINT(modernize-use-equals-default)

  void power_cycle() {
    std::destroy_at(&part);
    std::construct_at(&part);
  }
};

}  // namespace host
