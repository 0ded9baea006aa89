// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// A model of the 8259 interrupt controller as the PC's BIOS leaves it:
// fully nested priority (IRQ 0 highest, so IRQ 3 before IRQ 4), the mask
// register at port 0x21, commands at port 0x20. Request lines are level
// sensitive: a UART that still has a condition pending after the
// end-of-interrupt is served again, so nothing is lost on a shared line.
#pragma once

#include <cstdint>

namespace machine {

class Pic8259 {
 public:
  // `requests` is the state of the eight request lines (bit n = IRQ n).
  uint8_t read(uint16_t port, uint8_t requests) const;
  // The non-specific EOI, which every interrupt handler ends with, is
  // inline: it ends the highest-priority level in service.
  void write(uint16_t port, uint8_t value) {
    if (port == 0x20 && value == 0x20) {
      in_service_ = static_cast<uint8_t>(in_service_ & (in_service_ - 1));
      open_levels_ = open_levels();
      return;
    }
    write_register(port, value);
  }

  // The IRQ the CPU would be handed now, or -1: the highest-priority
  // unmasked request above every level in service.
  int pending(uint8_t requests) const;
  // The same test without working out which: the CPU asks it at every
  // safe point and every enable().
  bool would_acknowledge(uint8_t requests) const { return (requests & open_levels_) != 0; }
  // Hands the CPU that IRQ and marks it in service; -1 when there is none.
  int acknowledge(uint8_t requests);

 private:
  void write_register(uint16_t port, uint8_t value);
  // The levels that can interrupt what is in service: those of higher
  // priority (lower number) than the highest in service, or all.
  uint8_t above_in_service() const {
    return in_service_ == 0 ? 0xFF : static_cast<uint8_t>((in_service_ & -in_service_) - 1);
  }
  // The levels whose request would be handed to the CPU: unmasked and
  // above every level in service. Kept as the mask and the levels in
  // service change, since the CPU asks far more often than they change.
  uint8_t open_levels() const { return static_cast<uint8_t>(~mask_ & above_in_service()); }

  uint8_t mask_ = 0xB8;  // IRQ 3, 4, 5 and 7 masked; timer, keyboard, cascade and floppy (6) on
  uint8_t in_service_ = 0;
  uint8_t open_levels_ = static_cast<uint8_t>(~0xB8);
  bool read_isr_ = false;  // OCW3 selects IRR or ISR for reads of port 0x20
};

}  // namespace machine
