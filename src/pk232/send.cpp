// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The one way out to the PK-232, echoed in the transmit pane.
#include "pk232/send.h"

#include <cstdio>

#include "screen/panes.h"
#include "serial/com.h"
#include "station/station_data.h"

void pk232_send(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    // The pane takes string characters as signed bytes, as the panes'
    // string routines pass them: codes 128-255 show nothing.
    tx_putc(static_cast<signed char>(*p));
    // Each byte waits for room while the line drains, so that a message or
    // a file line arrives whole.
    com_putc_wait(pk232_port, *p);
  }
}

void pk232_command(const char* text) {
  tx_putc('\r');
  tx_puts("CMD: ");
  pk232_send(text);
}

void pk232_lead_in_command(const char* text) {
  constexpr char kCommandChar = 0x03;
  char line[96];
  std::snprintf(line, sizeof line, "%c%s\r", kCommandChar, text);
  pk232_command(line);
}

void pk232_line_end() {
  tx_putc('\r');
  com_putc_wait(pk232_port, '\r');
}
