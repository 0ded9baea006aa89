// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The command line: veska [-C DIR], veska --help, veska --version. With no
// argument the program starts in the current directory, the station
// directory that holds VESKA.MSG.
#pragma once

#include <optional>

// Parses the arguments and acts on them: --help and --version print on
// standard output, -C DIR changes to DIR. Returns the status to end the
// program with (0 after --help or --version, 2 for a usage error, 1 when
// DIR cannot be entered), or nothing when the program is to start.
// Errors are one line on standard error.
std::optional<int> take_command_line(int argc, const char* const* argv);
