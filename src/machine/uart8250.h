// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// A model of the 8250 UART's registers, as the serial driver programs them.
// The line side is whatever LineBackend the UART is wired to (or nothing);
// the model only moves bytes to and from it at the machine's safe points
// and never knows what kind of device it is.
#pragma once

#include <cstdint>

#include "lines/line.h"

namespace machine {

class Uart8250 {
 public:
  // Register offsets from the base address.
  enum : uint16_t { kData = 0, kIer = 1, kIir = 2, kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6, kScr = 7 };
  // IER bits.
  enum : uint8_t { kIerReceived = 0x01, kIerThrEmpty = 0x02, kIerLineStatus = 0x04, kIerModem = 0x08 };
  // LSR bits.
  enum : uint8_t {
    kLsrDataReady = 0x01,
    kLsrOverrun = 0x02,
    kLsrParity = 0x04,
    kLsrFraming = 0x08,
    kLsrBreak = 0x10,
    kLsrThrEmpty = 0x20,
    kLsrTxEmpty = 0x40,
  };

  // The driver's handler reads IIR and RBR for every received byte: those
  // two are inline, the rest out of line.
  uint8_t read(uint16_t offset) {
    if (offset == kIir) return read_iir();
    if (offset == kData && !dlab()) {
      set_condition(kIerReceived, false);
      return rbr_;
    }
    return read_register(offset);
  }
  void write(uint16_t offset, uint8_t value);

  // The INTR output as it reaches the bus: an enabled condition is pending
  // and OUT2 gates it onto the interrupt line. Inline, since the interrupt
  // line is looked at after every register access.
  bool interrupt_line() const { return (conditions_ & gated_ier_) != 0; }

  // Wires the line side (nullptr: nothing attached). The line takes on the
  // UART's current settings and modem outputs.
  void wire(lines::LineBackend* line);
  lines::LineBackend* line() const { return line_; }

  // One step of the line: the transmitter hands a waiting byte on when the
  // line can take it, the receiver takes the next byte when RBR is free,
  // and MSR follows the line's modem inputs, which are asked only when
  // they may have changed (the backend's own code has run since the last
  // step).
  void service_line(bool inputs_may_have_changed = true);
  // Whether the line has a byte the receiver could take now.
  bool can_receive() const { return line_ != nullptr && !loopback() && !data_ready() && line_->has_input(); }

  lines::LineSettings settings() const;

 private:
  static constexpr uint8_t kMcrOut2 = 0x08;
  // IIR for each set of enabled, pending conditions (bits as in IER): line
  // status first, then received data, transmitter empty, modem status; 0x01
  // when none.
  static constexpr uint8_t kIirOf[16] = {
      0x01, 0x04, 0x02, 0x04, 0x06, 0x06, 0x06, 0x06, 0x00, 0x04, 0x02, 0x04, 0x06, 0x06, 0x06, 0x06,
  };

  bool loopback() const { return (mcr_ & 0x10) != 0; }
  bool dlab() const { return (lcr_ & 0x80) != 0; }
  // The four conditions the UART can interrupt for, one bit each, in the
  // bit order of IER that enables them: `conditions_ & ier_` is what is
  // pending.
  bool data_ready() const { return (conditions_ & kIerReceived) != 0; }
  void set_condition(uint8_t bit, bool on) {
    conditions_ = static_cast<uint8_t>(on ? conditions_ | bit : conditions_ & ~bit);
  }
  // The 8250 reports one condition at a time, highest priority first.
  uint8_t pending_iir() const { return kIirOf[conditions_ & ier_]; }
  uint8_t read_iir() {
    const uint8_t iir = pending_iir();
    // Reading IIR while it names the transmitter clears that condition.
    if (iir == 0x02) set_condition(kIerThrEmpty, false);
    return iir;
  }
  uint8_t read_register(uint16_t offset);
  uint8_t read_lsr();
  uint8_t read_msr();
  void write_thr(uint8_t value);
  void write_ier(uint8_t value);
  void write_mcr(uint8_t value);
  void receive(uint8_t byte);
  void transmit_if_possible();
  void set_modem_inputs(uint8_t inputs);
  uint8_t loopback_modem_inputs() const;
  void apply_settings();
  void apply_modem_outputs();
  void gate_ier() { gated_ier_ = (mcr_ & kMcrOut2) ? ier_ : 0; }

  lines::LineBackend* line_ = nullptr;

  uint8_t rbr_ = 0;
  uint8_t thr_ = 0;
  bool thr_full_ = false;
  // Received data (RBR unread), transmitter empty (latched until IIR is read
  // or THR written), line status (an error bit in LSR), modem status (a
  // delta bit in MSR); IER bit order.
  uint8_t conditions_ = 0;
  uint8_t ier_ = 0;
  uint8_t gated_ier_ = 0;  // IER while OUT2 is on, else nothing
  uint8_t lcr_ = 0;
  uint8_t mcr_ = 0;
  uint8_t lsr_errors_ = 0;
  uint8_t msr_inputs_ = 0;  // bits 4-7
  uint8_t msr_deltas_ = 0;  // bits 0-3
  uint8_t dll_ = 0x0C;  // 9,600 baud until programmed
  uint8_t dlm_ = 0;
  uint8_t scratch_ = 0;

  bool settings_applied_ = false;
  lines::LineSettings applied_{};
  bool outputs_applied_ = false;
  bool applied_dtr_ = false;
  bool applied_rts_ = false;
};

}  // namespace machine
