// The simulated PK-232 and TS-440 as COM-port backends.
#pragma once

// Registers the "sim:" line backends (VESKA_COM1=sim:pk232,
// VESKA_COM2=sim:ts440).
void sim_register_backends();
