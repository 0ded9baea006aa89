// The PC and DOS stand-in as one object: the machine (the CPU's interrupt
// flag, the vector table, the 8259, the UARTs and the lines wired to them)
// and the event sources and hooks that everything waits on. Each part is
// made at its first use as a PC is after power-on, and lives until the
// program ends. A test replaces the whole platform with a fresh one, so
// that it starts on a clean PC whatever the test before it left.
#pragma once

namespace platform {

struct Machine;     // pc.cpp
struct EventState;  // events.cpp

struct Platform {
  Machine* machine = nullptr;
  EventState* events = nullptr;
};

// The platform the program runs on. A plain object of plain pointers, so
// that a port access costs one test of a pointer.
extern Platform the_platform;

// Switches the PC off and on again: every line closed, the vectors, the
// 8259 and the UARTs as after power-on, no event sources and no hooks.
// For tests; never while the console runs (its hooks would go with it).
void power_cycle();

// Each part's own end, for power_cycle.
void destroy(Machine* machine);
void destroy(EventState* events);

}  // namespace platform
