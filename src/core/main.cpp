// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// VESKA: station control for a PK-232 data controller and a TS-440
// transceiver. It reads VESKA.MSG in the station directory: the current
// one, or the one named by -C DIR.
#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>

#include "agw/agw_modem.h"
#include "core/init.h"
#include "core/main_loop.h"
#include "core/options.h"
#include "core/startup.h"
#include "dos/console.h"
#include "dos/dos.h"
#include "hamlib/hamlib_line.h"
#include "host/signals.h"
#include "logbook/capture.h"
#include "logbook/log.h"
#include "logbook/messages.h"
#include "machine/pc.h"
#include "modem/modem_line.h"
#include "network/station_net.h"
#include "pk232/switching.h"
#include "screen/notices.h"
#include "sim/backends.h"
#include "station/station_data.h"

namespace {

// Milliseconds until the next minute of the clock, the only thing an idle
// station waits for besides keys and serial traffic.
long ms_to_next_minute() {
  using namespace std::chrono;
  auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return 60000 - now % 60000;
}

// Until the clock's next minute, or sooner when captured text is due to
// reach its file or the printer, a notice is due to show or go, or the
// ADIF copy is to be offered its text again.
long ms_to_wait() {
  long wait = ms_to_next_minute();
  for (long due : {capture_ms_to_flush(), main_loop_ms_to_due(), log_ms_to_service()})
    if (due >= 0 && due < wait) wait = due;
  return wait;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::optional<int> status = take_command_line(argc, argv)) return *status;
  sim_register_backends();
  hamlib::register_hamlib_backend();
  modem::register_modem_backends();
  host::ignore_write_signals();
  host::on_termination_signal(end_on_signal);
  // The packet TNC is told the station's call, read before the lines open.
  agw::use_station_call([] { return std::string(my_call); });
  start_up();  // its failures print on a plain terminal
  std::string messages_problem;
  load_messages(dos_messages_path(), messages_problem);  // told once the screen is up
  console_start();
  console_on_way_out(end_from_small_terminal);
  capture_install();
  set_contact_recorder(log_contact);
  set_contact_listener(network_contact_logged);
  init_devices();
  if (!messages_problem.empty()) flash_notice(messages_problem.c_str());
  main_loop_start();
  for (;;) {
    if (main_pass()) cpu_halt(ms_to_wait());
  }
}
