// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "machine/power.h"

#include "host/events.h"

namespace machine {

void power_cycle() {
  // The machine first: closing its lines takes them off the event sources.
  power_cycle_machine();
  host::power_cycle_events();
}

}  // namespace machine
