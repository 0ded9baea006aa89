// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// First stage of start-up: VESKA.MSG into the station data, the printer
// stream, and both serial ports. Every failure here ends the program with
// one message on standard output, before the full screen is taken over.
#include "core/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "station/station_file.h"
#include "logbook/capture.h"
#include "logbook/log.h"
#include "dos/dos.h"
#include "serial/com.h"
#include "station/station_data.h"

namespace {

FILE* station_fp = nullptr;

const char* const usage_text =
    "UNABLE TO OPEN 'VESKA.MSG'\n"
    "Use your favorite text editor to create it as follows:\n"
    "    PK232 COMM PORT\n"
    "    TS440 COMM PORT\n"
    "    Call Sign\n"
    "    Name\n"
    "    QTH\n"
    "    Log file path and file name\n"
    "    CQ Message\n"
    "    QRZ Message\n"
    "    Equipment file path and file name\n"
    "    Save file path and file name\n";

[[noreturn]] void fail(const char* message) {
  std::fputs(message, stdout);
  std::exit(1);
}

// Port lines are scratch: only their first digit 1 to 4 counts.
constexpr int kPortLineSize = station_line_sizes[kLinePk232Port];

// The station data's buffers are the station file's line buffers.
static_assert(sizeof my_call == station_line_sizes[kLineCall]);
static_assert(sizeof my_name == station_line_sizes[kLineName]);
static_assert(sizeof my_qth == station_line_sizes[kLineQth]);
static_assert(sizeof log_path == station_line_sizes[kLineLogPath]);
static_assert(sizeof cq_text == station_line_sizes[kLineCq]);
static_assert(sizeof qrz_text == station_line_sizes[kLineQrz]);
static_assert(sizeof equip_path == station_line_sizes[kLineEquipPath]);
static_assert(sizeof save_path == station_line_sizes[kLineSavePath]);

void read_port_line(int* port) {
  char line[kPortLineSize];
  read_station_line(line, sizeof line);
  *port = scan_port_digit(line, *port);
}

[[noreturn]] void port_failure(const char* device, int port) {
  std::printf("Error Opening COM%d (%s).\n", port, device);
  if (print_fp) dos_fclose(print_fp);
  print_fp = nullptr;
  std::exit(1);
}

}  // namespace

void read_station_line(char* buffer, int size) {
  if (read_field_line(station_fp, buffer, size) < 0) fail("Error reading VESKA.MSG\n");
}

void start_up() {
  station_fp = std::fopen("VESKA.MSG", "r");
  if (!station_fp) fail(usage_text);

  read_port_line(&pk232_port);
  read_port_line(&ts440_port);
  if (ts440_port == pk232_port) fail("ERROR in PORT ASSIGNMENTS...Aborting\n");

  read_station_line(my_call, sizeof my_call);
  read_station_line(my_name, sizeof my_name);
  read_station_line(my_qth, sizeof my_qth);
  read_station_line(log_path, sizeof log_path);
  read_station_line(cq_text, sizeof cq_text);
  read_station_line(qrz_text, sizeof qrz_text);
  read_station_line(equip_path, sizeof equip_path);
  read_station_line(save_path, sizeof save_path);
  std::fclose(station_fp);
  station_fp = nullptr;

  // May be nullptr (no printer): the print switch then refuses to turn on.
  print_fp = dos_fopen("PRN:", "w");
  // Where the log's ADIF copy goes; nullptr keeps none.
  adif_path = dos_adif_path();
  adif_contest = dos_contest_name();

  // PK-232: 1,200 baud (divisor 96), 8 data bits, no parity, 1 stop bit.
  if (com_open(pk232_port, 96, 0, 3, 0, 4096, 256) == -1) port_failure("PK232", pk232_port);
  com_mcr_set(pk232_port, MCR_DTR | MCR_RTS);

  // TS-440: 4,800 baud (divisor 24), 8N1.
  if (com_open(ts440_port, 24, 0, 3, 0, 128, 128) == -1) {
    com_close(pk232_port);
    port_failure("TS440", ts440_port);
  }
  com_mcr_set(ts440_port, MCR_DTR | MCR_RTS);
}
