// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The simulated PK-232 and TS-440 as COM-port backends.
#pragma once

#include <memory>

#include "lines/line.h"
#include "sim/sim_options.h"

// Registers the "sim:" line backends (VESKA_COM1=sim:pk232,
// VESKA_COM2=sim:ts440).
void sim_register_backends();

namespace sim {
// One simulated device as a line backend of its own (veska-sim serves it
// on a pseudo-terminal). Its PacedLine runs at the device's usual speed
// until configure() sets another.
std::unique_ptr<lines::LineBackend> make_sim_line(const SimOptions& options);
}  // namespace sim
