// VESKA: station control for a PK-232 data controller and a TS-440
// transceiver. The program takes no arguments; it reads VESKA.MSG.
#include "core/init.h"
#include "core/main_loop.h"
#include "core/startup.h"
#include "sim/backends.h"

int main() {
  sim_register_backends();
  start_up();
  init_devices();
  for (;;) main_pass();
}
