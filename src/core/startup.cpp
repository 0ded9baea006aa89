// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// First stage of start-up: VESKA.MSG into the station data, the printer
// stream, both serial ports, and the terminal the screen goes to. Every
// failure here ends the program with one message (the terminal's on
// standard error, the others on standard output), before the full screen
// is taken over and before anything is sent to either device.
#include "core/startup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "dos/console.h"
#include "dos/dos.h"
#include "dos/files.h"
#include "export/export.h"
#include "logbook/capture.h"
#include "logbook/log.h"
#include "machine/pc.h"
#include "network/station_net.h"
#include "serial/com.h"
#include "station/station_data.h"
#include "station/station_file.h"

namespace {

// What start-up keeps while it reads the station file: the file, the lines
// taken from it so far and the two port lines as written, for the messages
// that say what is wrong with it.
struct StartupState {
  FILE* station_fp = nullptr;
  int lines_read = 0;
  std::string read_failure;  // why a line could not be read, empty at the end of the file
  std::string port_lines[2];
};
StartupState startup_state;

// What each line of the station file holds, as the template names it.
const char* const kLineLabels[kStationLines] = {
    "PK232 COMM PORT",
    "TS440 COMM PORT",
    "Call Sign",
    "Name",
    "QTH",
    "Log file path and file name",
    "CQ Message",
    "QRZ Message",
    "Equipment file path and file name",
    "Save file path and file name",
};

std::string usage_text() {
  std::string text = "UNABLE TO OPEN 'VESKA.MSG'\nUse your favorite text editor to create it as follows:\n";
  for (const char* label : kLineLabels) text += std::string("    ") + label + "\n";
  return text;
}

// A line as written, any control byte in it shown as \xNN, so that the
// terminal shows the line instead of acting on it.
std::string shown_line(const std::string& line) {
  std::string shown;
  for (char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    shown += escaped;
  }
  return shown;
}

std::string station_directory() {
  std::error_code error;
  std::string dir = std::filesystem::current_path(error).string();
  return error ? std::string(".") : dir;
}

// After the template: where the file was looked for, how to start from
// the installed example, and the one rule about the port lines that the
// template's own labels break.
void explain_missing_file() {
  const std::string example = installed_doc_path("examples/VESKA.MSG");
  std::fprintf(stderr,
               "veska: no VESKA.MSG in %s (the station directory: the current one, or veska -C DIR)\n"
               "veska: to start from the example station file: cp %s .\n"
               "veska: lines 1 and 2 hold only the port's digit, 1 to 4: the first such digit on the line counts,\n"
               "veska:   the label's own too, so \"PK232 COMM PORT 1\" means port 2\n"
               "veska: every line is described in man 5 veska\n",
               station_directory().c_str(), example.c_str());
}

void explain_short_file() {
  if (!startup_state.read_failure.empty()) {  // no regular file, or a disk that fails
    std::fprintf(stderr, "veska: VESKA.MSG in %s cannot be read: %s\n", station_directory().c_str(),
                 startup_state.read_failure.c_str());
    return;
  }
  const int missing = startup_state.lines_read + 1;
  std::fprintf(stderr, "veska: VESKA.MSG in %s has %d line%s; line %d (%s) is missing, and every line after it\n",
               station_directory().c_str(), startup_state.lines_read, startup_state.lines_read == 1 ? "" : "s", missing,
               kLineLabels[missing - 1]);
}

void explain_port_clash() {
  for (int i = 0; i < 2; ++i) {
    const int port = i == 0 ? pk232_port : ts440_port;
    const bool has_digit = scan_port_digit(startup_state.port_lines[i].c_str(), 0) != 0;
    std::fprintf(
        stderr, "veska: line %d \"%s\" %s COM%d (the %s)\n", i + 1, shown_line(startup_state.port_lines[i]).c_str(),
        has_digit ? "names" : "has no digit 1 to 4, which leaves the default", port, i == 0 ? "PK-232" : "TS-440");
  }
  std::fprintf(stderr, "veska: lines 1 and 2 must name two different ports\n");
}

// The program's message on standard output; what more there is to say
// follows it on standard error.
[[noreturn]] void fail(const std::string& message, void (*explain)() = nullptr) {
  std::fputs(message.c_str(), stdout);
  std::fflush(stdout);
  if (explain != nullptr) explain();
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
  const int index = startup_state.lines_read;
  read_station_line(line, sizeof line);
  startup_state.port_lines[index] = line;
  *port = scan_port_digit(line, *port);
}

[[noreturn]] void port_failure(const char* device, const char* simulated, int port) {
  std::printf("Error Opening COM%d (%s).\n", port, device);
  std::fflush(stdout);
  pc_explain_open_failure(port, simulated);
  if (print_fp) dos_fclose(print_fp);
  print_fp = nullptr;
  std::exit(1);
}

// Only the log writes the log: a copy named onto it, through a link or
// not, would put its text between the records (and the printer would cut
// the log off at start-up).
void refuse_copies_onto_the_log() {
  struct Copy {
    const char* what;
    const char* path;
  };
  const Copy copies[] = {
      {"VESKA_ADIF", dos_adif_path()}, {"VESKA_PRN", dos_printer_path()}, {"the save file", save_path}};
  if (log_path[0] == '\0') return;
  for (const Copy& copy : copies) {
    if (copy.path == nullptr || copy.path[0] == '\0' || !same_file(copy.path, log_path)) continue;
    std::fprintf(stderr, "veska: %s %s is the log file %s; only the log writes there\n", copy.what, copy.path,
                 log_path);
    std::exit(1);
  }
}

// VESKA_GRID and VESKA_OPERATOR, which every logger is told: a value that
// is no locator or no call ends the start-up with the reason.
void take_station_grid_and_operator() {
  struct Value {
    const char* name;
    const char* text;
    std::string (*problem)(std::string_view);
    const char* example;
    std::string* into;
  };
  const Value values[] = {
      {"VESKA_GRID", dos_station_grid(), exports::grid_problem, " (a Maidenhead locator such as JO62 or JO62QM)",
       &station_grid},
      {"VESKA_OPERATOR", dos_station_operator(), exports::operator_problem, "", &station_operator},
  };
  for (const Value& v : values) {
    if (v.text == nullptr) continue;
    const std::string problem = v.problem(v.text);
    if (!problem.empty()) {
      std::fprintf(stderr, "veska: %s=%s: %s%s\n", v.name, v.text, problem.c_str(), v.example);
      std::exit(1);
    }
    *v.into = exports::station_call(v.text);
  }
}

// The screen is the operator's only view of what the station does: without
// a terminal that can show it, nothing may start.
void check_terminal() {
  std::string why;
  if (console_can_start(why)) return;
  std::fprintf(stderr, "veska: %s\n", why.c_str());
  com_close(ts440_port);
  com_close(pk232_port);
  if (print_fp) dos_fclose(print_fp);
  print_fp = nullptr;
  std::exit(1);
}

}  // namespace

void read_station_line(char* buffer, int size) {
  if (read_field_line(startup_state.station_fp, buffer, size) < 0) {
    startup_state.read_failure = std::ferror(startup_state.station_fp) ? std::strerror(errno) : "";
    fail("Error reading VESKA.MSG\n", explain_short_file);
  }
  ++startup_state.lines_read;
}

void start_up() {
  startup_state.station_fp = open_regular_file("VESKA.MSG", "r", startup_state.read_failure);
  if (!startup_state.station_fp) {
    // There, but a directory, a FIFO or a device: read as no file would be.
    if (errno == EISDIR || errno == EINVAL) fail("Error reading VESKA.MSG\n", explain_short_file);
    fail(usage_text(), explain_missing_file);
  }
  startup_state.lines_read = 0;

  read_port_line(&pk232_port);
  read_port_line(&ts440_port);
  if (ts440_port == pk232_port) fail("ERROR in PORT ASSIGNMENTS...Aborting\n", explain_port_clash);

  read_station_line(my_call, sizeof my_call);
  read_station_line(my_name, sizeof my_name);
  read_station_line(my_qth, sizeof my_qth);
  read_station_line(log_path, sizeof log_path);
  read_station_line(cq_text, sizeof cq_text);
  read_station_line(qrz_text, sizeof qrz_text);
  read_station_line(equip_path, sizeof equip_path);
  read_station_line(save_path, sizeof save_path);
  std::fclose(startup_state.station_fp);
  startup_state.station_fp = nullptr;
  refuse_copies_onto_the_log();
  take_station_grid_and_operator();

  // May be nullptr (no printer): the print switch then refuses to turn on.
  print_fp = dos_fopen("PRN:", "w");
  // Where the log's ADIF copy goes; nullptr keeps none.
  adif_path = dos_adif_path();
  adif_contest = dos_contest_name();
  // The worked-before table, and the network where VESKA_UDP names one.
  std::string network_error;
  if (!network_start(network_error)) {
    std::fprintf(stderr, "veska: %s\n", network_error.c_str());
    if (print_fp) dos_fclose(print_fp);
    print_fp = nullptr;
    std::exit(1);
  }

  // PK-232: 1,200 baud (divisor 96), 8 data bits, no parity, 1 stop bit.
  if (com_open(pk232_port, 96, 0, 3, 0, 4096, 256) == -1) port_failure("PK232", "sim:pk232", pk232_port);
  com_mcr_set(pk232_port, MCR_DTR | MCR_RTS);

  // TS-440: 4,800 baud (divisor 24), 8N1.
  if (com_open(ts440_port, 24, 0, 3, 0, 128, 128) == -1) {
    com_close(pk232_port);
    port_failure("TS440", "sim:ts440", ts440_port);
  }
  com_mcr_set(ts440_port, MCR_DTR | MCR_RTS);
  check_terminal();
}
