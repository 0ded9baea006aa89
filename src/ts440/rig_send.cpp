// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "ts440/rig_send.h"

#include "serial/com.h"
#include "station/station_data.h"

void rig_send(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) com_putc_wait(ts440_port, *p);
}
