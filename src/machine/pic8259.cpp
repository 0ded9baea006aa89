// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "machine/pic8259.h"

#include <bit>

namespace machine {
namespace {

// The highest priority of a set of levels (IRQ 0 first), or -1 for none.
int lowest_bit(uint8_t bits) { return bits == 0 ? -1 : std::countr_zero(bits); }

}  // namespace

uint8_t Pic8259::read(uint16_t port, uint8_t requests) const {
  if (port == 0x21) return mask_;
  return read_isr_ ? in_service_ : requests;
}

void Pic8259::write_register(uint16_t port, uint8_t value) {
  if (port == 0x21) {
    mask_ = value;
    open_levels_ = open_levels();
    return;
  }
  // The non-specific EOI never comes here (write() takes it inline), and the
  // driver sends no other EOI.
  if ((value & 0x18) == 0x08 && (value & 0x02)) {  // OCW3 with a read command
    read_isr_ = (value & 0x01) != 0;
  }
  open_levels_ = open_levels();
}

int Pic8259::pending(uint8_t requests) const { return lowest_bit(static_cast<uint8_t>(requests & open_levels_)); }

int Pic8259::acknowledge(uint8_t requests) {
  int irq = pending(requests);
  if (irq >= 0) {
    in_service_ = static_cast<uint8_t>(in_service_ | (1u << irq));
    open_levels_ = open_levels();
  }
  return irq;
}

}  // namespace machine
