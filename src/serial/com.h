// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Interrupt-driven driver for the 8250 UARTs of COM1 to COM4: receive and
// transmit rings, optional XON/XOFF flow control, modem-control outputs,
// and COM3/COM4 sharing the interrupt lines of COM1/COM2.
//
// Every operation takes a port number 1 to 4 first and returns -1 for a
// port outside 1 to 4 or not open.
#pragma once

#include <cstdint>

#include "machine/pc.h"

struct ComPort {
  InterruptHandler old_vector;
  uint16_t base;
  uint16_t vector;
  uint16_t irq_mask;
  uint16_t modem_status;
  uint16_t mcr;
  uint16_t line_status;
  uint16_t ier;
  uint8_t* rx_buf;
  uint16_t rx_size;
  // The counts are wider than the sizes' 16 bits: a ring of more than 32,767
  // bytes must not wrap its count negative and overwrite unread bytes.
  int32_t rx_count;
  uint16_t rx_high;
  uint16_t rx_head;
  uint16_t rx_tail;
  uint16_t flow;
  uint16_t xoff_received;
  uint16_t xoff_sent;
  uint8_t* tx_buf;
  uint16_t tx_size;
  int32_t tx_count;
  uint16_t tx_head;
  uint16_t tx_tail;
};

// Modem-control bits.
enum : int { MCR_DTR = 0x01, MCR_RTS = 0x02, MCR_OUT1 = 0x04, MCR_OUT2 = 0x08, MCR_LOOP = 0x10 };

// The driver's state: the records of the open ports, the lines on which
// com_putc_wait last gave up, and where COM3 and COM4 stand (base, 8259
// mask bit, vector; com_define_port moves them). One object; each part
// keeps its own name. With every port closed, `com_driver_state = {}` puts
// the driver back as the program starts it.
struct ComDriverState {
  ComPort* com_ports[4] = {nullptr, nullptr, nullptr, nullptr};
  bool line_stalled[4] = {};
  uint16_t com_ext_base[2] = {0x3E8, 0x2E8};
  uint8_t com_ext_irq_mask[2] = {0x10, 0x08};
  uint16_t com_ext_vector[2] = {12, 11};
};
extern ComDriverState com_driver_state;

inline ComPort* (&com_ports)[4] = com_driver_state.com_ports;
inline uint16_t (&com_ext_base)[2] = com_driver_state.com_ext_base;
inline uint8_t (&com_ext_irq_mask)[2] = com_driver_state.com_ext_irq_mask;
inline uint16_t (&com_ext_vector)[2] = com_driver_state.com_ext_vector;

int com_define_port(int port, uint16_t base, uint8_t mask, uint16_t vector);
int com_open(int port, int divisor, int parity, int data, int stop, uint16_t rx_size, uint16_t tx_size);
int com_set_line(int port, int divisor, int parity, int data, int stop);
int com_close(int port);
int com_getc(int port);
int com_peek(int port);
int com_rx_count(int port);
int com_putc(int port, int byte);
int com_set_flow(int port, int on);
int com_clear_xoff(int port);
int com_clear_xoff_sent(int port);
int com_mcr_set(int port, int bits);
int com_mcr_clear(int port, int bits);
int com_mcr_toggle(int port, int bits);

// Bytes waiting in the transmit ring, or -1 (used by senders that wait for
// room while the line drains).
int com_tx_count(int port);

// com_putc, but when the ring is full it waits (at safe points, without
// spinning) for the line to take bytes. It gives up and returns -1 only when
// the ring has not moved for about two seconds, as while flow control holds
// it or the device has vanished. A line that gave up stays given up until it
// takes a byte again: meanwhile each call offers its byte once, without
// waiting, so that a run of strings on a dead line (a hundred tuning
// commands, the lines of a file) costs one wait, not one a string.
int com_putc_wait(int port, int byte);

// Whether the line behind the port works now: 1 when it does; 0 when it is
// down (a device unplugged, a connection lost), with what is wrong put in
// `fault` (`size` bytes with the terminating zero). The line comes back by
// itself; meanwhile the transmit ring keeps what it holds and fills, as
// with a line held by flow control. -1 if the port is not open.
int com_line_state(int port, char* fault, int size);
// News from a working line for the operator ("the server speaks Telnet;
// use rfc2217:") put in `remark`: 1 when there is some, else 0.
int com_line_remark(int port, char* remark, int size);
// A count that moves whenever any port's line state may have changed (and
// only then): a caller watching the lines asks com_line_state again once
// it has moved.
unsigned long com_line_news();
