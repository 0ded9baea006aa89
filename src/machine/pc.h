// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The PC hardware that the serial driver programs: I/O ports, the CPU's
// interrupt flag, the interrupt vector table, the 8259 interrupt controller
// and the 8250 UARTs of COM1 to COM4. Interrupts are delivered on the
// program's own thread at safe points: enable(), the keyboard test and
// wait, and cpu_halt().
#pragma once

#include <cstdint>

using InterruptHandler = void (*)();

uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t value);

// The CPU's interrupt flag. enable() is a safe point.
void disable();
void enable();

InterruptHandler getvect(int vector);
void setvect(int vector, InterruptHandler handler);

// The flags word pushed when the running interrupt handler was entered
// (bit 9 is the interrupt flag of the interrupted code).
uint16_t interrupted_flags();
// Calls a saved handler as an interrupt would: with `flags` as the
// interrupted flags and interrupts disabled; the flag is restored on return.
void call_interrupt_handler(InterruptHandler handler, uint16_t flags);

// A safe point: services the line backends if due and delivers whatever
// interrupts the flag, the 8259 and priority allow.
void pc_safe_point();

// The PC's HLT: waits (drawing the screen first) until a key, a serial
// event, a device timer, or at most `max_ms` milliseconds, then delivers
// interrupts.
void cpu_halt(long max_ms);

// The serial line behind a UART: places COM `com` (1-4) at I/O base `base`
// with its interrupt output on the 8259 line of `irq_mask`, and opens the
// backend that VESKA_COMn names. Returns 0, or -1 after printing the
// system's reason on standard error ("veska: /dev/ttyS0: No such file or
// directory"). On the PC the card was simply there; on Linux we can tell.
int pc_attach_line(int com, uint16_t base, uint8_t irq_mask);
// After the program's own message that COM `com` could not be opened: on
// standard error, the variable that names its line and its value, the
// forms a line can take when the value is none of them, and how to try
// the program without the device (`simulated`, e.g. "sim:pk232").
void pc_explain_open_failure(int com, const char* simulated);
// Closes the backend behind the UART at `base`; the UART stays as it is.
void pc_detach_line(uint16_t base);

// Whether the line behind the UART at `base` works now: 1 when it does, 0
// when it is down, with what is wrong (e.g. "/dev/ttyUSB0: device gone")
// copied into `fault` (`size` bytes with the terminating zero), -1 when no
// line is attached there. The line retries by itself meanwhile; while it is
// down the UART's transmitter takes no bytes.
int pc_line_state(uint16_t base, char* fault, int size);
// The line's news for the operator ("the server speaks Telnet; use
// rfc2217:") copied into `remark`: 1 when it has some, else 0 and "".
int pc_line_remark(uint16_t base, char* remark, int size);
// A count that moves whenever a line's state may have changed: the lines
// were polled (a backend notices a failure or a recovery only then), or
// one was attached or detached. Whoever watches the lines asks
// pc_line_state again only when it has moved.
unsigned long pc_line_news();
