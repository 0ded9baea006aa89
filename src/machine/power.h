// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The PC switched off and on again: the machine and the host's event state
// together, since the machine's lines are event sources. Each part is made
// before anything runs, as a PC is at power-on, and never destroyed (see
// host/power_on.h); a test switches the whole PC off and on again, so that
// it starts on a clean PC whatever the test before it left.
#pragma once

namespace machine {

// Every line closed, the vectors, the 8259 and the UARTs as after power-on,
// no event sources and no hooks. Never while the terminal is taken over (its hooks
// would go with it).
void power_cycle();

// The machine's own part.
void power_cycle_machine();

}  // namespace machine
