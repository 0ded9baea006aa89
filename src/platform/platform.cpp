#include "platform/platform.h"

namespace platform {

Platform the_platform;

void power_cycle() {
  // The machine first: closing its lines takes them off the event sources.
  if (the_platform.machine != nullptr) destroy(the_platform.machine);
  the_platform.machine = nullptr;
  if (the_platform.events != nullptr) destroy(the_platform.events);
  the_platform.events = nullptr;
}

}  // namespace platform
