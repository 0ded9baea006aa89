// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The PTT line from the data controller to the transceiver. The real
// PK-232 keys the rig through it whenever it transmits; when both devices
// are simulated in one process, the PK-232 model drives it and the TS-440
// model reports transmit while it is keyed.
#pragma once

namespace sim {

struct PttLine {
  bool keyed = false;
};

}  // namespace sim
