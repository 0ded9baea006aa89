// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// CQ, QRZ and CALL messages built from the station data, and the SELCAL
// entry that starts an AMTOR ARQ link.
#include "pk232/calling.h"

#include <cstdio>

#include "contact/qso_record.h"
#include "pk232/mode.h"
#include "pk232/send.h"
#include "pk232/switching.h"
#include "screen/box.h"
#include "screen/video.h"
#include "serial/com.h"
#include "station/station_data.h"

char selcal_code[5];

namespace {

constexpr int kReturnToReceive = 0x04;
constexpr const char* kSignOff = "K K PSE";
constexpr const char* kTestLine = "RYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYR";

// The controller's return-to-receive character closes the message; it is
// not shown.
void end_message() {
  com_putc_wait(pk232_port, kReturnToReceive);
  xmit_mode = 0;
}

void send_line(const char* text) {
  pk232_send(text);
  pk232_line_end();
}

}  // namespace

int send_cq() {
  if (xmit_mode) return 0;
  do_xmit();
  pk232_line_end();
  for (int k = 0; k < 3; ++k) send_line(cq_text);
  send_line(kSignOff);
  end_message();
  return 1;
}

int send_qrz() {
  if (xmit_mode) return 0;
  do_xmit();
  pk232_line_end();
  send_line(kTestLine);
  send_line(qrz_text);
  send_line(kSignOff);
  end_message();
  return 1;
}

int send_call() {
  if (xmit_mode || pk232_mode == MODE_ARQ || pk232_mode > MODE_AMTOR) return 0;
  pk232_lead_in_command(pk232_mode == MODE_AMTOR ? "FEC" : "X");
  pk232_line_end();
  send_line(kTestLine);
  const char* call = qso_rec.call;
  char message[192];
  std::snprintf(message, sizeof message, "%s %s %s DE %s %s +%s+ IN %s", call, call, call, my_call, my_call, my_name,
                my_qth);
  send_line(message);
  pk232_send(kSignOff);  // the controller's 0x04 follows directly
  end_message();
  return 1;
}

int arq_link() {
  vid_puts("SELCAL? ");
  selcal_code[sizeof selcal_code - 1] = '\0';
  if (get_field(selcal_code, 4, 0) == -1) return -1;
  pk232_command(
      "\x03"
      "ARQ ");
  pk232_command(selcal_code);
  com_putc_wait(pk232_port, 0x0D);  // ends the command, not shown
  return 0;
}
