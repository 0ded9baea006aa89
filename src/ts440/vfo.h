// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// VFO A or B with a frequency, or a memory channel (F7).
#pragma once

int vfo_dialog();
int channel_entry(char* command);
int freq_entry(char* command, int vfo);
