// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Which simulated device to make, and how: "pk232?seed=7&speed=4" (the
// part of a VESKA_COMn value after "sim:") or veska-sim's arguments.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sim/device.h"
#include "sim/ptt_line.h"

namespace sim {

struct SimOptions {
  std::string device;  // "pk232" or "ts440"
  uint64_t seed = 0;
  double speed = 1.0;
};

// The seed when none is given: VESKA_SIM_SEED, else one from the clock.
uint64_t default_seed();

// Parses "pk232", "ts440?seed=7", "pk232?seed=7&speed=10" (a leading
// "sim:" is skipped) into `options`; false and `error` when it cannot.
bool parse_sim_options(const std::string& text, SimOptions& options, std::string& error);

// Checks one option; used for both spellings ("seed=7", "--seed 7").
bool apply_sim_option(SimOptions& options, const std::string& name, const std::string& value, std::string& error);

// `ptt`, where given, joins a PK-232 and a TS-440 made in one process: the
// PK-232 keys it as it transmits and the TS-440 reports transmit meanwhile.
std::unique_ptr<Device> make_device(const SimOptions& options, std::shared_ptr<PttLine> ptt = nullptr);

}  // namespace sim
