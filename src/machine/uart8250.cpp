// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "machine/uart8250.h"

namespace machine {
namespace {

constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04;
constexpr long kUartClock = 115200;  // 1.8432 MHz / 16

}  // namespace

uint8_t Uart8250::read_register(uint16_t offset) {
  switch (offset) {
    case kData:
      if (dlab()) return dll_;
      set_condition(kIerReceived, false);
      return rbr_;
    case kIer: return dlab() ? dlm_ : ier_;
    case kIir: return read_iir();
    case kLcr: return lcr_;
    case kMcr: return mcr_;
    case kLsr: return read_lsr();
    case kMsr: return read_msr();
    case kScr: return scratch_;
    default: return 0xFF;
  }
}

void Uart8250::write(uint16_t offset, uint8_t value) {
  switch (offset) {
    case kData:
      if (dlab()) dll_ = value;
      else write_thr(value);
      return;
    case kIer:
      if (dlab()) dlm_ = value;
      else write_ier(value);
      return;
    case kLcr:
      lcr_ = value;
      if (!dlab()) apply_settings();
      return;
    case kMcr: write_mcr(value); return;
    case kScr: scratch_ = value; return;
    default: return;  // IIR, LSR and MSR are read-only
  }
}

uint8_t Uart8250::read_lsr() {
  uint8_t lsr = lsr_errors_;
  if (data_ready()) lsr |= kLsrDataReady;
  if (!thr_full_) lsr |= kLsrThrEmpty | kLsrTxEmpty;
  lsr_errors_ = 0;
  set_condition(kIerLineStatus, false);
  return lsr;
}

uint8_t Uart8250::read_msr() {
  uint8_t msr = static_cast<uint8_t>(msr_inputs_ | msr_deltas_);
  msr_deltas_ = 0;
  set_condition(kIerModem, false);
  return msr;
}

void Uart8250::write_thr(uint8_t value) {
  thr_ = value;
  thr_full_ = true;
  set_condition(kIerThrEmpty, false);
  transmit_if_possible();
}

// Enabling the transmitter interrupt while THR is empty raises it at once,
// which is how a driver starts sending.
void Uart8250::write_ier(uint8_t value) {
  ier_ = value & 0x0F;
  gate_ier();
  if ((ier_ & kIerThrEmpty) && !thr_full_) set_condition(kIerThrEmpty, true);
}

void Uart8250::write_mcr(uint8_t value) {
  mcr_ = value & 0x1F;
  gate_ier();
  if (loopback()) {
    set_modem_inputs(loopback_modem_inputs());
    transmit_if_possible();
  } else if (line_ != nullptr) {
    set_modem_inputs(line_->modem_inputs());
  }
  apply_modem_outputs();
}

// In loopback the transmitter feeds the receiver and the modem outputs feed
// the modem inputs: DTR to DSR, RTS to CTS, OUT1 to RI, OUT2 to DCD.
uint8_t Uart8250::loopback_modem_inputs() const {
  uint8_t inputs = 0;
  if (mcr_ & kMcrRts) inputs |= lines::kModemCts;
  if (mcr_ & kMcrDtr) inputs |= lines::kModemDsr;
  if (mcr_ & kMcrOut1) inputs |= lines::kModemRi;
  if (mcr_ & kMcrOut2) inputs |= lines::kModemDcd;
  return inputs;
}

void Uart8250::set_modem_inputs(uint8_t inputs) {
  inputs &= 0xF0;
  uint8_t changed = inputs ^ msr_inputs_;
  if (changed & lines::kModemCts) msr_deltas_ |= 0x01;
  if (changed & lines::kModemDsr) msr_deltas_ |= 0x02;
  if ((changed & lines::kModemRi) && !(inputs & lines::kModemRi)) msr_deltas_ |= 0x04;  // trailing edge only
  if (changed & lines::kModemDcd) msr_deltas_ |= 0x08;
  msr_inputs_ = inputs;
  set_condition(kIerModem, msr_deltas_ != 0);
}

void Uart8250::receive(uint8_t byte) {
  if (data_ready()) {  // the unread byte is overwritten
    lsr_errors_ |= kLsrOverrun;
    set_condition(kIerLineStatus, true);
  }
  rbr_ = byte;
  set_condition(kIerReceived, true);
}

// A byte in THR leaves as soon as the line takes it; a line that cannot
// take bytes (flow control, a busy device) keeps THR full. With nothing
// wired, the bits are shifted out onto an empty connector.
void Uart8250::transmit_if_possible() {
  if (!thr_full_) return;
  if (loopback()) {
    receive(thr_);
  } else if (line_ != nullptr) {
    if (!line_->can_write()) return;
    line_->write_byte(thr_);
  }
  thr_full_ = false;
  set_condition(kIerThrEmpty, true);
}

void Uart8250::service_line(bool inputs_may_have_changed) {
  if (line_ == nullptr || loopback()) return;
  transmit_if_possible();
  if (!data_ready()) {
    int byte = line_->take_byte();
    if (byte >= 0) receive(static_cast<uint8_t>(byte));
  }
  if (!inputs_may_have_changed) return;
  // Modem inputs rarely change; most services find them as they were.
  const uint8_t inputs = line_->modem_inputs() & 0xF0;
  if (inputs != msr_inputs_) set_modem_inputs(inputs);
}

void Uart8250::wire(lines::LineBackend* line) {
  // A byte still waiting in THR when the line is rewired leaves onto the
  // connector as it is unplugged: it never reaches the next line.
  if (thr_full_) {
    thr_full_ = false;
    set_condition(kIerThrEmpty, true);
  }
  line_ = line;
  settings_applied_ = false;
  outputs_applied_ = false;
  if (line_ == nullptr) return;
  apply_settings();
  apply_modem_outputs();
  if (!loopback()) set_modem_inputs(line_->modem_inputs());
}

lines::LineSettings Uart8250::settings() const {
  lines::LineSettings s;
  unsigned divisor = static_cast<unsigned>(dlm_) << 8 | dll_;
  s.baud = divisor == 0 ? kUartClock : kUartClock / static_cast<long>(divisor);
  s.data_bits = 5 + (lcr_ & 0x03);
  s.stop_bits = (lcr_ & 0x04) ? 2 : 1;
  switch (lcr_ & 0x38) {
    case 0x08: s.parity = 'O'; break;
    case 0x18: s.parity = 'E'; break;
    case 0x28: s.parity = 'M'; break;
    case 0x38: s.parity = 'S'; break;
    default: s.parity = 'N'; break;  // bit 3 clear: no parity
  }
  return s;
}

void Uart8250::apply_settings() {
  if (line_ == nullptr) return;
  lines::LineSettings s = settings();
  if (settings_applied_ && s.baud == applied_.baud && s.data_bits == applied_.data_bits &&
      s.parity == applied_.parity && s.stop_bits == applied_.stop_bits)
    return;
  line_->configure(s);
  applied_ = s;
  settings_applied_ = true;
}

// In loopback the outputs are disconnected from the connector and rest
// inactive.
void Uart8250::apply_modem_outputs() {
  if (line_ == nullptr) return;
  bool dtr = !loopback() && (mcr_ & kMcrDtr);
  bool rts = !loopback() && (mcr_ & kMcrRts);
  if (outputs_applied_ && dtr == applied_dtr_ && rts == applied_rts_) return;
  line_->set_modem_outputs(dtr, rts);
  applied_dtr_ = dtr;
  applied_rts_ = rts;
  outputs_applied_ = true;
}

}  // namespace machine
