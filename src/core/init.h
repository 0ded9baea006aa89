// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Second stage of start-up: the main screen and both devices' starting state.
#pragma once

void init_devices();
