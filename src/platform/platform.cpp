#include "platform/platform.h"

namespace platform {

void power_cycle() {
  // The machine first: closing its lines takes them off the event sources.
  power_cycle_machine();
  power_cycle_events();
}

}  // namespace platform
