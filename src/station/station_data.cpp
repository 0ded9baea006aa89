// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "station/station_data.h"

StationData station_data;
