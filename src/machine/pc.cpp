// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The PC that the serial driver programs: the CPU's interrupt flag, the
// interrupt vector table, the 8259 and the UARTs, with interrupts delivered
// on the program's own thread at safe points.
#include "machine/pc.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "host/events.h"
#include "host/power_on.h"
#include "host/time_scale.h"
#include "lines/line.h"
#include "machine/pic8259.h"
#include "machine/uart8250.h"

namespace {

using lines::LineBackend;

constexpr uint16_t kFlagIf = 0x0200;
constexpr int kFirstIrqVector = 8;  // IRQ 0-7 are vectors 8-15
// A line that stays asserted with no handler clearing it must not hang a
// safe point.
constexpr int kMaxDeliveriesPerSafePoint = 64;

void default_irq_handler() { outportb(0x20, 0x20); }

}  // namespace

namespace machine {

// The line wired to a UART, seen by the event loop: the backend's own
// descriptor and timers, and input that the UART could take now.
class AttachedLine : public host::EventSource {
 public:
  AttachedLine(std::unique_ptr<lines::LineBackend> backend, Uart8250& uart)
      : backend_(std::move(backend)), uart_(uart) {}

  lines::LineBackend& backend() { return *backend_; }

  int poll_fd() const override { return backend_->poll_fd(); }
  short poll_events() const override { return backend_->poll_events(); }
  void on_ready(short revents) override { backend_->on_ready(revents); }
  host::Clock::time_point deadline() const override { return backend_->deadline(); }
  void on_deadline(host::Clock::time_point now) override { backend_->on_deadline(now); }
  bool holds_input() const override { return uart_.can_receive(); }

 private:
  std::unique_ptr<lines::LineBackend> backend_;
  Uart8250& uart_;
};

struct UartSlot {
  uint16_t base = 0;
  int irq = -1;  // the 8259 line its interrupt output drives
  Uart8250 uart;
  std::unique_ptr<AttachedLine> line;
  bool requesting = false;  // the UART's interrupt line as last seen
};

// The machine. It starts as a PC does after power-on and
// returns to that state on its own as the driver closes its ports (vectors
// restored, lines masked, UARTs reprogrammed on open).
struct Machine {
  bool interrupts_enabled = true;
  uint16_t current_flags = kFlagIf;
  std::array<InterruptHandler, 256> vectors{};
  Pic8259 pic;
  std::array<UartSlot, 8> slots;
  int slot_count = 0;
  bool shutdown_hook_added = false;
  // Lines attached and detached, for pc_line_news.
  unsigned long lines_rewired = 0;

  constexpr Machine() {
    for (int irq = 0; irq < 8; ++irq) vectors[kFirstIrqVector + irq] = default_irq_handler;
    add_slot(0x3F8, 4);
    add_slot(0x2F8, 3);
    add_slot(0x3E8, 4);
    add_slot(0x2E8, 3);
  }

  void detach(UartSlot& slot) {
    if (!slot.line) return;
    host::remove_event_source(slot.line.get());
    slot.uart.wire(nullptr);
    slot.line->backend().close();
    slot.line.reset();
    list_wired();
    ++lines_rewired;
    refresh_request(slot);
  }

  constexpr UartSlot* add_slot(uint16_t base, int irq) {
    if (slot_count == static_cast<int>(slots.size())) return nullptr;
    UartSlot& slot = slots[slot_count++];
    slot.base = base;
    slot.irq = irq;
    return &slot;
  }

  UartSlot* slot_at(uint16_t base) {
    for (int i = 0; i < slot_count; ++i)
      if (slots[i].base == base) return &slots[i];
    return nullptr;
  }

  static bool decodes(const UartSlot& slot, uint16_t port) { return static_cast<uint16_t>(port - slot.base) < 8; }

  UartSlot* slot_decoding(uint16_t port) {
    for (int i = 0; i < slot_count; ++i)
      if (decodes(slots[i], port)) return last_decoded = &slots[i];
    return nullptr;
  }
  // The port accesses' short way; COM1's UART until another is decoded.
  UartSlot* last_decoded = &slots[0];

  // Reading RBR, IIR, LSR or MSR may clear a condition, and writing any
  // register may raise or clear one.
  uint8_t read_uart(UartSlot& slot, uint16_t port) {
    const uint8_t value = slot.uart.read(static_cast<uint16_t>(port - slot.base));
    refresh_request(slot);
    return value;
  }
  void write_uart(UartSlot& slot, uint16_t port, uint8_t value) {
    slot.uart.write(static_cast<uint16_t>(port - slot.base), value);
    refresh_request(slot);
  }

  // The 8259's request lines, kept up to date as each UART changes state
  // (every register access and every step of its line) rather than worked
  // out from every UART each time the CPU looks: the driver enables
  // interrupts several times for every byte it takes. A line shared by two
  // UARTs is up while either requests: each line counts its requesters.
  uint8_t requests = 0;
  std::array<uint8_t, 8> requesters{};

  void set_requesting(UartSlot& slot, bool up) {
    slot.requesting = up;
    if (slot.irq < 0) return;  // its output reaches no line
    const uint8_t bit = static_cast<uint8_t>(1u << slot.irq);
    requesters[slot.irq] = static_cast<uint8_t>(requesters[slot.irq] + (up ? 1 : -1));
    requests = static_cast<uint8_t>(requesters[slot.irq] != 0 ? requests | bit : requests & ~bit);
  }

  // After anything that may have changed `slot`'s UART: most accesses leave
  // its interrupt output as it was.
  void refresh_request(UartSlot& slot) {
    const bool up = slot.uart.interrupt_line();
    if (up != slot.requesting) [[unlikely]]
      set_requesting(slot, up);
  }

  // After a slot's IRQ changed.
  void refresh_all_requests() {
    requests = 0;
    requesters.fill(0);
    for (int i = 0; i < slot_count; ++i) {
      slots[i].requesting = false;
      if (slots[i].uart.interrupt_line()) set_requesting(slots[i], true);
    }
  }

  // The slots with a line attached, which every safe point services.
  std::array<UartSlot*, 8> wired{};
  int wired_count = 0;

  void list_wired() {
    wired_count = 0;
    for (int i = 0; i < slot_count; ++i)
      if (slots[i].line) wired[wired_count++] = &slots[i];
  }

  // A backend's modem inputs change only when its own code runs, which is
  // at a poll (or an attach, which reads them anew): a safe point asks them
  // only when a poll has been done since the one before.
  unsigned long polls_seen = 0;

  // Whether a line holds input its UART could take now; a line's is the
  // only input the event sources hold.
  bool lines_hold_input() const {
    for (int i = 0; i < wired_count; ++i)
      if (wired[i]->uart.can_receive()) return true;
    return false;
  }

  void service_lines() {
    const unsigned long polls = host::polls_done();
    const bool polled = polls != polls_seen;
    polls_seen = polls;
    for (int i = 0; i < wired_count; ++i) {
      wired[i]->uart.service_line(polled);
      refresh_request(*wired[i]);
    }
  }

  // Whether the 8259 would hand the CPU an interrupt now: the common cases,
  // nothing requested or only the level being served (the driver enables
  // interrupts inside its handler), end at this one test.
  bool deliverable() const { return interrupts_enabled && pic.would_acknowledge(requests); }

  // Enters the handler as the CPU would: flags pushed, interrupts off; the
  // return restores the pushed flags.
  void enter(InterruptHandler handler, uint16_t pushed_flags) {
    uint16_t outer_flags = current_flags;
    current_flags = pushed_flags;
    interrupts_enabled = false;
    if (handler != nullptr) handler();
    interrupts_enabled = (pushed_flags & kFlagIf) != 0;
    current_flags = outer_flags;
  }

  // Out of line, so that the common case, nothing to deliver, is the test
  // alone (deliverable) at the safe point (bench/README.md has the figures).
  [[gnu::noinline]] void deliver_interrupts() {
    for (int n = 0; n < kMaxDeliveriesPerSafePoint && deliverable(); ++n) {
      const int irq = pic.acknowledge(requests);
      if (irq < 0) return;
      InterruptHandler handler = vectors[kFirstIrqVector + irq];
      if (handler == nullptr) handler = default_irq_handler;
      enter(handler, kFlagIf | 0x0002);  // IF was set, as always for a hardware interrupt
    }
  }
};

namespace {

// The machine every port access reaches.
constinit host::PoweredOn<Machine> the_machine;

}  // namespace

}  // namespace machine

namespace {

using machine::AttachedLine;
using machine::Machine;
using machine::the_machine;
using machine::UartSlot;

inline Machine& pc() { return the_machine.part; }

void detach_all_lines() {
  Machine& m = pc();
  for (int i = 0; i < m.slot_count; ++i)
    if (m.slots[i].line) pc_detach_line(m.slots[i].base);
}

// What stands behind COM n: VESKA_COMn, else Linux's name for the port.
std::string line_name(int com) {
  const std::string variable = "VESKA_COM" + std::to_string(com);
  const char* value = std::getenv(variable.c_str());
  if (value != nullptr && *value != '\0') return value;
  return "/dev/ttyS" + std::to_string(com - 1);
}

// "bogus:thing": written as a form would be (a word and a colon), where a
// device path would hold a slash before any colon.
bool written_as_form(const std::string& value) {
  const size_t colon = value.find(':');
  return colon != std::string::npos && colon > 0 && value.find('/') > colon;
}

int irq_of_mask(uint8_t irq_mask) {
  for (int irq = 0; irq < 8; ++irq)
    if (irq_mask & (1u << irq)) return irq;
  return -1;
}

}  // namespace

namespace {

// A line still opening after this says what it waits for.
constexpr host::Clock::duration kOpenPatience = std::chrono::seconds(2);

// Waits for a line still opening, as long as its peer takes, serving the
// other sources meanwhile: a termination signal ends start-up at once.
// False, with the reason in `error`, when the open failed.
bool await_open(int com, lines::LineBackend& line, std::string& error) {
  if (line.waiting_for().empty()) return true;
  host::add_event_source(&line);
  const host::Clock::time_point told_at = host::Clock::now() + host::scaled(kOpenPatience);
  bool told = false;
  while (!line.waiting_for().empty()) {
    const host::Clock::time_point now = host::Clock::now();
    if (!told && now >= told_at) {
      std::fprintf(stderr, "veska: COM%d: waiting for %s\n", com, line.waiting_for().c_str());
      told = true;
    }
    host::poll_events(told ? std::chrono::seconds(1) : told_at - now);
  }
  host::remove_event_source(&line);
  if (line.line_up()) return true;
  error = line.fault();
  return false;
}

// The ports off the driver's common path: the 8259, a UART other than the
// one last decoded, an empty bus.
[[gnu::noinline]] uint8_t inport_elsewhere(Machine& m, uint16_t port) {
  if (port == 0x20 || port == 0x21) return m.pic.read(port, m.requests);
  if (UartSlot* slot = m.slot_decoding(port)) return m.read_uart(*slot, port);
  return 0xFF;  // nothing on the bus
}

[[gnu::noinline]] void outport_elsewhere(Machine& m, uint16_t port, uint8_t value) {
  if (port == 0x20 || port == 0x21) {
    m.pic.write(port, value);
  } else if (UartSlot* slot = m.slot_decoding(port)) {
    m.write_uart(*slot, port, value);
  }
}

}  // namespace

// The driver's accesses come in runs on one UART (IIR, RBR, IIR for a
// received byte): a port of the UART last decoded is the short way.
uint8_t inportb(uint16_t port) {
  Machine& m = pc();
  if (UartSlot* slot = m.last_decoded; Machine::decodes(*slot, port)) [[likely]]
    return m.read_uart(*slot, port);
  return inport_elsewhere(m, port);
}

// Writes come to the UART last decoded, or are the handler's EOI.
void outportb(uint16_t port, uint8_t value) {
  Machine& m = pc();
  if (UartSlot* slot = m.last_decoded; Machine::decodes(*slot, port)) [[likely]]
    m.write_uart(*slot, port, value);
  else if (port == 0x20) m.pic.write(port, value);
  else outport_elsewhere(m, port, value);
}

void disable() { pc().interrupts_enabled = false; }

void enable() {
  Machine& m = pc();
  m.interrupts_enabled = true;
  if (m.deliverable()) m.deliver_interrupts();
}

InterruptHandler getvect(int vector) {
  if (vector < 0 || vector > 255) return nullptr;
  return pc().vectors[vector];
}

void setvect(int vector, InterruptHandler handler) {
  if (vector >= 0 && vector <= 255) pc().vectors[vector] = handler;
}

uint16_t interrupted_flags() { return pc().current_flags; }

void call_interrupt_handler(InterruptHandler handler, uint16_t flags) { pc().enter(handler, flags); }

void pc_safe_point() {
  Machine& m = pc();
  host::poll_if_due(m.lines_hold_input());
  m.service_lines();
  if (m.deliverable()) m.deliver_interrupts();
}

void cpu_halt(long max_ms) {
  Machine& m = pc();
  bool pending = m.interrupts_enabled && m.pic.would_acknowledge(m.requests);
  if (!pending) {
    auto until = host::Clock::now() + std::chrono::milliseconds(max_ms < 0 ? 0 : max_ms);
    host::wait_for_events(until);
  }
  m.service_lines();
  m.deliver_interrupts();
}

int pc_attach_line(int com, uint16_t base, uint8_t irq_mask) {
  Machine& m = pc();
  std::string name = line_name(com);
  UartSlot* slot = m.slot_at(base);
  if (slot != nullptr && slot->line) {
    std::fprintf(stderr, "veska: COM%d: a line is already attached at I/O address 0x%X\n", com, base);
    return -1;
  }
  if (slot == nullptr) slot = m.add_slot(base, -1);
  if (slot == nullptr) {
    std::fprintf(stderr, "veska: COM%d: no room for another UART at 0x%X\n", com, base);
    return -1;
  }

  std::unique_ptr<lines::LineBackend> backend = lines::make_line_backend(name);
  std::string error;
  if (!backend || !backend->open(error) || !await_open(com, *backend, error)) {
    std::fprintf(stderr, "veska: %s\n", error.empty() ? name.c_str() : error.c_str());
    return -1;
  }
  slot->irq = irq_of_mask(irq_mask);
  lines::LineBackend* wired = backend.get();
  slot->line = std::make_unique<AttachedLine>(std::move(backend), slot->uart);
  slot->uart.wire(wired);
  m.list_wired();
  ++m.lines_rewired;
  m.refresh_all_requests();  // the slot's IRQ and its UART's inputs are new
  host::add_event_source(slot->line.get());
  if (!m.shutdown_hook_added) {
    m.shutdown_hook_added = true;
    host::add_shutdown_hook(detach_all_lines);
  }
  return 0;
}

void pc_explain_open_failure(int com, const char* simulated) {
  const std::string variable = "VESKA_COM" + std::to_string(com);
  const char* value = std::getenv(variable.c_str());
  const std::string name = line_name(com);
  if (value == nullptr || *value == '\0') {
    std::fprintf(stderr, "veska: %s is not set: COM%d is %s\n", variable.c_str(), com, name.c_str());
  } else {
    std::fprintf(stderr, "veska: COM%d is %s=%s\n", com, variable.c_str(), value);
  }
  std::error_code error;
  if (written_as_form(name) && !lines::names_line_form(name) && !std::filesystem::exists(name, error)) {
    std::fprintf(stderr, "veska: %s is no form VESKA knows; %s takes one of these:\n", name.c_str(), variable.c_str());
    const std::string forms = lines::line_forms();
    for (size_t start = 0, end; (end = forms.find('\n', start)) != std::string::npos; start = end + 1)
      std::fprintf(stderr, "veska:   %s\n", forms.substr(start, end - start).c_str());
  }
  std::fprintf(stderr, "veska: to try VESKA without a radio: %s=%s\n", variable.c_str(), simulated);
}

int pc_line_state(uint16_t base, char* fault, int size) {
  UartSlot* slot = pc().slot_at(base);
  if (slot == nullptr || !slot->line) return -1;
  lines::LineBackend& line = slot->line->backend();
  if (line.line_up()) return 1;
  if (fault != nullptr && size > 0) std::snprintf(fault, static_cast<size_t>(size), "%s", line.fault().c_str());
  return 0;
}

int pc_line_remark(uint16_t base, char* remark, int size) {
  UartSlot* slot = pc().slot_at(base);
  if (slot == nullptr || !slot->line || size <= 0) return 0;
  const std::string text = slot->line->backend().remark();
  std::snprintf(remark, static_cast<size_t>(size), "%s", text.c_str());
  return text.empty() ? 0 : 1;
}

unsigned long pc_line_news() { return pc().lines_rewired + host::polls_done(); }

void pc_detach_line(uint16_t base) {
  if (UartSlot* slot = pc().slot_at(base)) pc().detach(*slot);
}
