// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The interrupt-driven driver for the 8250 UARTs of COM1 to COM4.
#include "serial/com.h"

#include <chrono>
#include <new>

#include "host/time_scale.h"

ComDriverState com_driver_state;

namespace {
// Lines on which com_putc_wait last gave up; an open starts afresh.
bool (&line_stalled)[4] = com_driver_state.line_stalled;
}  // namespace

namespace {

// UART registers, as offsets from the base address.
enum : uint16_t { RBR = 0, THR = 0, DLL = 0, IER = 1, DLM = 1, IIR = 2, LCR = 3, MCR = 4, LSR = 5, MSR = 6 };
constexpr uint16_t PIC_COMMAND = 0x20, PIC_MASK = 0x21;
constexpr uint8_t PIC_EOI = 0x20;
constexpr uint8_t IER_ALL = 0x0F, IER_THRE = 0x02;
constexpr uint8_t LCR_DLAB = 0x80;
constexpr uint8_t XOFF = 0x13;
constexpr uint16_t MIN_RX_SIZE = 128, MIN_TX_SIZE = 64;

bool port_in_range(int port) { return port >= 1 && port <= 4; }

ComPort* com_port_record(int port) { return port_in_range(port) ? com_ports[port - 1] : nullptr; }

bool divisor_accepted(int d) { return d == 6 || d == 12 || d == 24 || d == 48 || d == 96 || d == 192 || d == 384; }
bool parity_accepted(int p) { return p == 0 || p == 8 || p == 24 || p == 40 || p == 56; }
bool data_accepted(int d) { return d >= 0 && d <= 3; }
bool stop_accepted(int s) { return s == 0 || s == 4; }

void write_ier(ComPort* p) { outportb(p->base + IER, static_cast<uint8_t>(p->ier)); }
void write_mcr(ComPort* p) { outportb(p->base + MCR, static_cast<uint8_t>(p->mcr)); }

// --- rings; the callers have interrupts off, or are the handler ---

int com_rx_take(ComPort* p) {
  if (p->rx_count <= 0) return -1;
  uint8_t byte = p->rx_buf[p->rx_tail];
  --p->rx_count;
  if (++p->rx_tail == p->rx_size) p->rx_tail = 0;
  return byte;
}

int com_tx_put(ComPort* p, uint8_t byte) {
  if (p->tx_count >= static_cast<int>(p->tx_size)) return -1;
  p->tx_buf[p->tx_head] = byte;
  ++p->tx_count;
  if (++p->tx_head == p->tx_size) p->tx_head = 0;
  // With THR empty the UART raises the transmitter interrupt at once,
  // which starts sending.
  if (!(p->ier & IER_THRE)) {
    p->ier |= IER_THRE;
    write_ier(p);
  }
  return 0;
}

// --- the four conditions ---

void modem_status_handler(ComPort* p) { p->modem_status = inportb(p->base + MSR); }

void line_status_handler(ComPort* p) { p->line_status = inportb(p->base + LSR) & 0x0E; }

void receive_handler(ComPort* p) {
  uint8_t byte = inportb(p->base + RBR);
  if (p->flow) {
    if ((byte & 0x7F) == XOFF) {
      p->xoff_received = 1;
      return;
    }
    // Behind whatever is already queued; a full ring tries again with the
    // next byte.
    if (p->rx_count >= static_cast<int>(p->rx_high) && !p->xoff_sent && com_tx_put(p, XOFF) == 0) p->xoff_sent = 1;
  }
  if (p->rx_count < static_cast<int>(p->rx_size)) {
    p->rx_buf[p->rx_head] = byte;
    ++p->rx_count;
    if (++p->rx_head == p->rx_size) p->rx_head = 0;
  }  // else: a full ring drops the byte
}

void transmit_handler(ComPort* p) {
  if (p->tx_count == 0) {
    p->ier &= static_cast<uint16_t>(~IER_THRE);
    write_ier(p);
    return;
  }
  if (p->flow && p->xoff_received) return;  // held until com_clear_xoff
  outportb(p->base + THR, p->tx_buf[p->tx_tail]);
  --p->tx_count;
  if (++p->tx_tail == p->tx_size) p->tx_tail = 0;
}

void com_service(ComPort* p, int index, uint16_t flags) {
  if (p == nullptr) {  // an entry left installed for a port that is gone
    outportb(PIC_COMMAND, PIC_EOI);
    return;
  }
  uint8_t iir = inportb(p->base + IIR);
  // COM3 and COM4 share the line of COM1 and COM2: an interrupt their own
  // UART did not raise belongs to the handler installed before them.
  if (index >= 2 && (iir & 0x01)) {
    call_interrupt_handler(p->old_vector, flags);
    return;
  }
  enable();
  do {
    switch ((iir >> 1) & 0x03) {
      case 0: modem_status_handler(p); break;
      case 1: transmit_handler(p); break;
      case 2: receive_handler(p); break;
      case 3: line_status_handler(p); break;
    }
    iir = inportb(p->base + IIR);
  } while (!(iir & 0x01));
  outportb(PIC_COMMAND, PIC_EOI);
}

void com_irq_entry1() { com_service(com_ports[0], 0, 0); }
void com_irq_entry2() { com_service(com_ports[1], 1, 0); }
void com_irq_entry3() { com_service(com_ports[2], 2, interrupted_flags()); }
void com_irq_entry4() { com_service(com_ports[3], 3, interrupted_flags()); }

constexpr InterruptHandler kIrqEntries[4] = {com_irq_entry1, com_irq_entry2, com_irq_entry3, com_irq_entry4};

void free_record(ComPort* p) {
  delete[] p->rx_buf;
  delete[] p->tx_buf;
  delete p;
}

// Everything com_open did before the hardware set-up, undone.
void abandon_open(int port, ComPort* p) {
  setvect(p->vector, p->old_vector);
  com_ports[port - 1] = nullptr;
  free_record(p);
}

void start_hardware(ComPort* p) {
  disable();
  outportb(p->base + MCR, 0x08);
  outportb(p->base + IER, 0x00);
  // Reading each status register once clears whatever was pending.
  (void)inportb(p->base + LSR);
  (void)inportb(p->base + MSR);
  (void)inportb(p->base + RBR);
  (void)inportb(p->base + IIR);
  write_ier(p);
  outportb(PIC_MASK, static_cast<uint8_t>(inportb(PIC_MASK) & ~p->irq_mask));
  enable();
}

// Clears xoff_received and returns what it was. The hold left the
// transmitter idle with its interrupt enabled: switching the interrupt off
// and on makes the UART raise it anew, so what was queued meanwhile goes
// out. Interrupts are off.
int end_hold(ComPort* p) {
  int was = p->xoff_received;
  p->xoff_received = 0;
  if (was && p->tx_count > 0) {
    p->ier &= static_cast<uint16_t>(~IER_THRE);
    write_ier(p);
    p->ier |= IER_THRE;
    write_ier(p);
  }
  return was;
}

template <typename Op>
int with_interrupts_off(int port, Op op) {
  ComPort* p = com_port_record(port);
  if (p == nullptr) return -1;
  disable();
  int result = op(p);
  enable();
  return result;
}

int set_mcr(int port, uint16_t (*change)(uint16_t mcr, int bits), int bits) {
  return with_interrupts_off(port, [&](ComPort* p) {
    p->mcr = static_cast<uint16_t>(change(p->mcr, bits) | MCR_OUT2);  // OUT2 always stays on
    write_mcr(p);
    return 0;
  });
}

}  // namespace

int com_define_port(int port, uint16_t base, uint8_t mask, uint16_t vector) {
  if (port != 3 && port != 4) return -1;
  int i = port - 3;
  if (base != 0) com_ext_base[i] = base;
  if (mask != 0) com_ext_irq_mask[i] = mask;
  if (vector != 0) com_ext_vector[i] = vector;
  return 0;
}

int com_open(int port, int divisor, int parity, int data, int stop, uint16_t rx_size, uint16_t tx_size) {
  if (!port_in_range(port) || com_ports[port - 1] != nullptr) return -1;
  if (rx_size < MIN_RX_SIZE || tx_size < MIN_TX_SIZE) return -1;

  ComPort* p = new (std::nothrow) ComPort{};
  if (p == nullptr) return -1;
  static constexpr uint16_t kFixedBase[2] = {0x3F8, 0x2F8};
  static constexpr uint8_t kFixedMask[2] = {0x10, 0x08};
  static constexpr uint16_t kFixedVector[2] = {12, 11};
  int i = port - 1;
  p->base = i < 2 ? kFixedBase[i] : com_ext_base[i - 2];
  p->irq_mask = i < 2 ? kFixedMask[i] : com_ext_irq_mask[i - 2];
  p->vector = i < 2 ? kFixedVector[i] : com_ext_vector[i - 2];

  p->rx_size = rx_size;
  p->rx_high = static_cast<uint16_t>(rx_size / 12);
  p->rx_buf = new (std::nothrow) uint8_t[rx_size];
  p->tx_size = tx_size;
  p->tx_buf = new (std::nothrow) uint8_t[tx_size];
  if (p->rx_buf == nullptr || p->tx_buf == nullptr) {
    free_record(p);
    return -1;
  }
  p->mcr = MCR_OUT2;  // the other fields start at 0, the rings empty
  p->ier = IER_ALL;
  com_ports[i] = p;
  line_stalled[i] = false;

  p->old_vector = getvect(p->vector);
  setvect(p->vector, kIrqEntries[i]);

  if (com_set_line(port, divisor, parity, data, stop) == -1 ||
      pc_attach_line(port, p->base, static_cast<uint8_t>(p->irq_mask)) == -1) {
    abandon_open(port, p);
    return -1;
  }
  start_hardware(p);
  return port;
}

int com_set_line(int port, int divisor, int parity, int data, int stop) {
  ComPort* p = com_port_record(port);
  if (p == nullptr || !divisor_accepted(divisor) || !parity_accepted(parity) || !data_accepted(data) ||
      !stop_accepted(stop))
    return -1;
  disable();
  outportb(p->base + LCR, LCR_DLAB);
  outportb(p->base + DLL, static_cast<uint8_t>(divisor & 0xFF));
  outportb(p->base + DLM, static_cast<uint8_t>(divisor >> 8));
  outportb(p->base + LCR, static_cast<uint8_t>(parity | data | stop));
  enable();
  return 0;
}

int com_close(int port) {
  ComPort* p = com_port_record(port);
  if (p == nullptr) return -1;
  disable();
  setvect(p->vector, p->old_vector);
  outportb(PIC_MASK, static_cast<uint8_t>(inportb(PIC_MASK) | p->irq_mask));
  // Leaving the table before interrupts come back: nothing can reach the
  // record once it is being freed.
  com_ports[port - 1] = nullptr;
  enable();
  pc_detach_line(p->base);
  free_record(p);
  return 0;
}

int com_getc(int port) { return with_interrupts_off(port, com_rx_take); }

int com_peek(int port) {
  return with_interrupts_off(port, [](ComPort* p) { return p->rx_count > 0 ? p->rx_buf[p->rx_tail] : -1; });
}

int com_rx_count(int port) {
  return with_interrupts_off(port, [](ComPort* p) { return static_cast<int>(p->rx_count); });
}

int com_tx_count(int port) {
  return with_interrupts_off(port, [](ComPort* p) { return static_cast<int>(p->tx_count); });
}

int com_putc(int port, int byte) {
  return with_interrupts_off(port, [byte](ComPort* p) { return com_tx_put(p, static_cast<uint8_t>(byte)); });
}

int com_putc_wait(int port, int byte) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kGiveUpAfter = std::chrono::seconds(2);
  constexpr long kWaitMs = 10;
  if (com_port_record(port) == nullptr) return -1;
  bool& stalled = line_stalled[port - 1];
  int last_count = com_tx_count(port);
  auto last_move = Clock::now();
  for (;;) {
    int result = com_putc(port, byte);
    if (result == 0 || stalled || com_port_record(port) == nullptr) {
      stalled = stalled && result != 0;
      return result;
    }
    cpu_halt(kWaitMs);  // the line drains meanwhile
    int count = com_tx_count(port);
    if (count != last_count) {
      last_count = count;
      last_move = Clock::now();
    } else if (Clock::now() - last_move >= host::scaled(kGiveUpAfter)) {
      stalled = true;
      return -1;
    }
  }
}

int com_line_state(int port, char* fault, int size) {
  ComPort* p = com_port_record(port);
  if (p == nullptr) return -1;
  return pc_line_state(p->base, fault, size) == 0 ? 0 : 1;
}

int com_line_remark(int port, char* remark, int size) {
  ComPort* p = com_port_record(port);
  if (p == nullptr) return 0;
  return pc_line_remark(p->base, remark, size);
}

unsigned long com_line_news() { return pc_line_news(); }

int com_set_flow(int port, int on) {
  ComPort* p = com_port_record(port);
  if (p == nullptr) return -1;
  p->flow = on ? 1 : 0;
  p->xoff_sent = 0;
  // Ending a hold this way must restart the transmitter too, and that
  // writes IER, which the handler also writes.
  disable();
  end_hold(p);
  enable();
  return 0;
}

int com_clear_xoff(int port) { return with_interrupts_off(port, end_hold); }

int com_clear_xoff_sent(int port) {
  return with_interrupts_off(port, [](ComPort* p) {
    int was = p->xoff_sent;
    p->xoff_sent = 0;
    return was;
  });
}

int com_mcr_set(int port, int bits) {
  return set_mcr(
      port, [](uint16_t mcr, int b) { return static_cast<uint16_t>(mcr | b); }, bits);
}

int com_mcr_clear(int port, int bits) {
  return set_mcr(
      port, [](uint16_t mcr, int b) { return static_cast<uint16_t>(mcr & ~b & 0xFF); }, bits);
}

int com_mcr_toggle(int port, int bits) {
  return set_mcr(
      port, [](uint16_t mcr, int b) { return static_cast<uint16_t>(mcr ^ b); }, bits);
}
