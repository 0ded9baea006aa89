// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The one way state lives for the whole run (src/README.md): one struct of
// a subsystem's, made before anything runs, as a PC's is at power-on, and
// never destroyed. A part with a constant constructor is constant-
// initialised (constinit), so that reaching it follows no pointer and tests
// nothing; in a union, no destructor runs at exit (a line, hook or stream
// still registered then may belong to objects already gone, and an exit
// hook may still use the part).
#pragma once

namespace host {

template <typename Part>
union PoweredOn {
  Part part;

  constexpr PoweredOn() : part() {}
  // Not "= default": a union's defaulted destructor would be deleted.
  ~PoweredOn() {}  // NOLINT(modernize-use-equals-default)
};

}  // namespace host
