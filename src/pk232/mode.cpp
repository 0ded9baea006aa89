// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The station's operating mode and the MODE field of the status line.
#include "pk232/mode.h"

#include <cstring>

#include "screen/video.h"
#include "ts440/rig.h"

OperatingState operating_state;

namespace {
const char kVoice[] = "VOICE";
}

const char* const pk232_mode_names[14] = {
    "ARQ",    kVoice,  kVoice,   "MORSE", kVoice, kVoice,        "ASCII",
    "BAUDOT", "AMTOR", "PACKET", "ALIST", "FEC",  ptt_labels[0], ptt_labels[1],
};

void show_mode() {
  gotoxy(32, 2);
  vid_puts("        ");
  // Centred in the seven columns from 33; an odd leftover falls right.
  const char* name = pk232_mode_names[pk232_mode];
  int len = static_cast<int>(std::strlen(name));
  gotoxy(33 + (7 - len) / 2, 2);
  vid_puts(name);
}
