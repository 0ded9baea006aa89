// The PC and DOS stand-in: the machine (the CPU's interrupt flag, the
// vector table, the 8259, the UARTs and the lines wired to them) and the
// event sources and hooks that everything waits on. Each part is a static
// object, made before anything runs as a PC is at power-on, and never
// destroyed (a line or hook still there at exit may belong to objects
// already gone). A test switches the whole platform off and on again, so
// that it starts on a clean PC whatever the test before it left.
#pragma once

namespace platform {

// Switches the PC off and on again: every line closed, the vectors, the
// 8259 and the UARTs as after power-on, no event sources and no hooks.
// For tests; never while the console runs (its hooks would go with it).
void power_cycle();

// Each part's own, for power_cycle.
void power_cycle_machine();
void power_cycle_events();

}  // namespace platform
