// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Sending text files (Alt-F2) and the equipment file (Alt-F4).
#pragma once

#include <cstdio>

extern FILE* send_fp;

int send_data_file();
int send_equip_file();
void send_text_file(FILE* stream);
// The Alt-F2 action: a box around send_data_file.
int send_data_box();
