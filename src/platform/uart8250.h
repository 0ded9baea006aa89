// A model of the 8250 UART's registers, as the serial driver programs them.
// The line side is whatever LineBackend the UART is wired to (or nothing);
// the model only moves bytes to and from it at the platform's safe points
// and never knows what kind of device it is.
#pragma once

#include <cstdint>

#include "platform/line.h"

namespace platform {

class Uart8250 {
 public:
  // Register offsets from the base address.
  enum : uint16_t { kData = 0, kIer = 1, kIir = 2, kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6, kScr = 7 };
  // IER bits.
  enum : uint8_t { kIerReceived = 0x01, kIerThrEmpty = 0x02, kIerLineStatus = 0x04, kIerModem = 0x08 };
  // LSR bits.
  enum : uint8_t {
    kLsrDataReady = 0x01, kLsrOverrun = 0x02, kLsrParity = 0x04, kLsrFraming = 0x08,
    kLsrBreak = 0x10, kLsrThrEmpty = 0x20, kLsrTxEmpty = 0x40,
  };

  uint8_t read(uint16_t offset);
  void write(uint16_t offset, uint8_t value);

  // The INTR output as it reaches the bus: a condition is pending and OUT2
  // gates it onto the interrupt line.
  bool interrupt_line() const { return (mcr_ & 0x08) != 0 && pending_iir() != 0x01; }

  // Wires the line side (nullptr: nothing attached). The line takes on the
  // UART's current settings and modem outputs.
  void wire(LineBackend* line);
  LineBackend* line() const { return line_; }

  // One step of the line: the transmitter hands a waiting byte on when the
  // line can take it, the receiver takes the next byte when RBR is free,
  // and MSR follows the line's modem inputs.
  void service_line();
  // Whether the line has a byte the receiver could take now.
  bool can_receive() const { return line_ != nullptr && !loopback() && !data_ready_ && line_->holds_input(); }

  LineSettings settings() const;

 private:
  bool loopback() const { return (mcr_ & 0x10) != 0; }
  bool dlab() const { return (lcr_ & 0x80) != 0; }
  // The 8250 reports one condition at a time, highest priority first: line
  // status, received data, transmitter empty, modem status. Inline, since
  // the interrupt line is looked at after every register access.
  uint8_t pending_iir() const {
    if ((ier_ & kIerLineStatus) && lsr_errors_) return 0x06;
    if ((ier_ & kIerReceived) && data_ready_) return 0x04;
    if ((ier_ & kIerThrEmpty) && thre_interrupt_) return 0x02;
    if ((ier_ & kIerModem) && msr_deltas_) return 0x00;
    return 0x01;
  }
  uint8_t read_iir();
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

  LineBackend* line_ = nullptr;

  uint8_t rbr_ = 0;
  bool data_ready_ = false;
  uint8_t thr_ = 0;
  bool thr_full_ = false;
  bool thre_interrupt_ = false;  // latched "transmitter empty" condition
  uint8_t ier_ = 0;
  uint8_t lcr_ = 0;
  uint8_t mcr_ = 0;
  uint8_t lsr_errors_ = 0;
  uint8_t msr_inputs_ = 0;  // bits 4-7
  uint8_t msr_deltas_ = 0;  // bits 0-3
  uint8_t dll_ = 0x0C;      // 9,600 baud until programmed
  uint8_t dlm_ = 0;
  uint8_t scratch_ = 0;

  bool settings_applied_ = false;
  LineSettings applied_{};
  bool outputs_applied_ = false;
  bool applied_dtr_ = false;
  bool applied_rts_ = false;
};

}  // namespace platform
