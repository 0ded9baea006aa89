// VESKA: station control for a PK-232 data controller and a TS-440
// transceiver. The program takes no arguments; it reads VESKA.MSG.
#include <chrono>

#include "core/init.h"
#include "core/main_loop.h"
#include "core/startup.h"
#include "platform/console.h"
#include "platform/pc.h"
#include "platform/signals.h"
#include "sim/backends.h"

namespace {

// Milliseconds until the next minute of the clock, the only thing an idle
// station waits for besides keys and serial traffic.
long ms_to_next_minute() {
  using namespace std::chrono;
  auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return 60000 - now % 60000;
}

}  // namespace

int main() {
  sim_register_backends();
  platform::on_termination_signal(end_on_signal);
  start_up();  // its failures print on a plain terminal
  console_start();
  init_devices();
  for (;;) {
    if (main_pass()) cpu_halt(ms_to_next_minute());
  }
}
