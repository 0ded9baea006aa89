// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// A COM line that is a rig under Hamlib's control, seen by the program as
// a TS-440's computer interface:
//
//   VESKA_COMn=hamlib:MODEL[@DEVICE][?speed=N]
//
// MODEL is Hamlib's rig model number (rigctl -l), DEVICE the rig's serial
// port, or HOST:PORT of a rigctld for model 2, and N the rig's serial speed.
// The TS-440 commands the program writes become Hamlib calls, and the rig's
// state comes back as TS-440 information reports.
#pragma once

#include <memory>
#include <string>

#include "lines/line.h"

namespace hamlib {

// The line a "hamlib:..." value names; open() says what is wrong with it.
std::unique_ptr<lines::LineBackend> make_hamlib_line(const std::string& name);

// Makes "hamlib:" a line name that make_line_backend knows.
void register_hamlib_backend();

}  // namespace hamlib
