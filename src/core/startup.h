// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// First stage of start-up: the station file, the printer, both ports.
#pragma once

#include <cstddef>
#include <cstdio>

#include "station/station_file.h"

void start_up();
void read_station_line(char* buffer, int size);
