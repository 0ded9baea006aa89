// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The 8250 and 8259 models, register by register, and interrupt delivery
// at safe points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/pc.h"
#include "machine/pic8259.h"
#include "machine/uart8250.h"

namespace {

using machine::Pic8259;
using machine::Uart8250;

struct Line : lines::LineBackend {
  std::string in, out;
  bool open(std::string&) override { return true; }
  void close() override {}
  void configure(const lines::LineSettings&) override {}
  void set_modem_outputs(bool, bool) override {}
  uint8_t modem_inputs() override { return 0; }
  int read_byte() override {
    if (in.empty()) return -1;
    int b = static_cast<unsigned char>(in[0]);
    in.erase(0, 1);
    return b;
  }
  bool can_write() override { return true; }
  void write_byte(uint8_t b) override { out.push_back(static_cast<char>(b)); }
  bool holds_input() const override { return !in.empty(); }
};

TEST(Uart8250Test, ReportsConditionsInPriorityOrderAndClearsEachAsTheDriverReads) {
  Uart8250 uart;
  Line line;
  uart.wire(&line);
  uart.write(Uart8250::kMcr, 0x08);
  uart.write(Uart8250::kIer, 0x0F);  // THR is empty: transmitter condition at once
  EXPECT_TRUE(uart.interrupt_line());
  line.in = "A";
  uart.service_line();
  uart.write(Uart8250::kMcr, 0x0A);  // RTS: no modem input change on this line
  uart.write(Uart8250::kMcr, 0x18);  // loopback: DCD follows OUT2, a modem-status change
  uart.write(Uart8250::kData, 'B');  // looped back onto the unread 'A': overrun

  EXPECT_EQ(uart.read(Uart8250::kIir), 0x06) << "line status first";
  EXPECT_EQ(uart.read(Uart8250::kLsr) & 0x03, 0x03) << "data ready and overrun";
  EXPECT_EQ(uart.read(Uart8250::kIir), 0x04) << "then received data";
  EXPECT_EQ(uart.read(Uart8250::kData), 'B');
  EXPECT_EQ(uart.read(Uart8250::kIir), 0x02) << "then transmitter empty";
  EXPECT_EQ(uart.read(Uart8250::kIir), 0x00) << "reading IIR cleared it; modem status last";
  EXPECT_EQ(uart.read(Uart8250::kMsr), 0x80 | 0x08);
  EXPECT_EQ(uart.read(Uart8250::kIir), 0x01) << "nothing pending";
  EXPECT_FALSE(uart.interrupt_line());
}

TEST(Uart8250Test, Out2GatesTheInterruptAndIerReenableRaisesTransmitterEmpty) {
  Uart8250 uart;
  uart.write(Uart8250::kIer, 0x02);
  EXPECT_FALSE(uart.interrupt_line()) << "OUT2 off: nothing reaches the bus";
  uart.write(Uart8250::kMcr, 0x08);
  EXPECT_TRUE(uart.interrupt_line());
  EXPECT_EQ(uart.read(Uart8250::kIir), 0x02);
  EXPECT_FALSE(uart.interrupt_line());
  uart.write(Uart8250::kIer, 0x00);
  uart.write(Uart8250::kIer, 0x02);
  EXPECT_EQ(uart.read(Uart8250::kIir), 0x02);
}

TEST(Uart8250Test, DivisorLatchAndLineControlMakeTheSettings) {
  Uart8250 uart;
  uart.write(Uart8250::kLcr, 0x80);
  uart.write(Uart8250::kData, 24);
  uart.write(Uart8250::kIer, 0);
  uart.write(Uart8250::kLcr, 0x1B);  // even parity, 8 bits, 1 stop
  EXPECT_EQ(uart.read(Uart8250::kIer), 0) << "IER itself untouched by the DLM write";
  lines::LineSettings s = uart.settings();
  EXPECT_EQ(s.baud, 4800);
  EXPECT_EQ(s.parity, 'E');
  EXPECT_EQ(s.data_bits, 8);
  EXPECT_EQ(s.stop_bits, 1);
}

TEST(Pic8259Test, PriorityInServiceAndEndOfInterrupt) {
  Pic8259 pic;
  const uint8_t irq3 = 0x08, irq4 = 0x10;
  EXPECT_EQ(pic.pending(irq3 | irq4), -1) << "masked after power-on";
  pic.write(0x21, static_cast<uint8_t>(pic.read(0x21, 0) & ~(irq3 | irq4)));
  EXPECT_EQ(pic.acknowledge(irq3 | irq4), 3) << "IRQ 3 before IRQ 4";
  EXPECT_EQ(pic.acknowledge(irq3 | irq4), -1) << "IRQ 4 waits while IRQ 3 is in service";
  pic.write(0x20, 0x20);
  EXPECT_EQ(pic.acknowledge(irq4), 4);
  EXPECT_EQ(pic.pending(irq3), 3) << "a higher level may interrupt IRQ 4's handler";
  EXPECT_EQ(pic.acknowledge(irq3), 3);
  pic.write(0x20, 0x20);  // non-specific: ends the highest level, IRQ 3
  pic.write(0x20, 0x0B);
  EXPECT_EQ(pic.read(0x20, 0), irq4) << "OCW3 selects the in-service register: IRQ 4 alone is left";
}

// --- delivery on the PC, through the UARTs of COM1 (IRQ 4) and COM2 (IRQ 3)

std::vector<std::string> journal;

void com1_handler() {
  journal.push_back("com1 " + std::to_string(interrupted_flags() & 0x200));
  (void)inportb(0x3F8);  // takes the received byte
  enable();  // a higher level may come in here
  journal.push_back("com1 end");
  outportb(0x20, 0x20);
}

void com2_handler() {
  journal.push_back("com2");
  (void)inportb(0x2F8);
  outportb(0x20, 0x20);
}

// On the PC as after power-on: CTest runs each test in a process of its own.
TEST(PcTest, InterruptsWaitForTheFlagAndComeInPriorityOrder) {
  const uint8_t mask = inportb(0x21);
  setvect(11, com2_handler);
  setvect(12, com1_handler);
  for (uint16_t base : {0x3F8, 0x2F8}) {
    outportb(base + 4, 0x18);  // OUT2, loopback
    outportb(base + 1, 0x01);  // received data only
  }
  outportb(0x21, static_cast<uint8_t>(mask & ~0x18));
  journal.clear();

  disable();
  outportb(0x3F8, 'x');  // COM1 first, but IRQ 4 ranks below IRQ 3
  pc_safe_point();
  EXPECT_TRUE(journal.empty()) << "nothing while the flag is clear";
  enable();
  EXPECT_EQ(journal, (std::vector<std::string>{"com1 512", "com1 end"}));

  journal.clear();
  disable();
  outportb(0x2F8, 'y');
  outportb(0x3F8, 'z');
  enable();
  EXPECT_EQ(journal, (std::vector<std::string>{"com2", "com1 512", "com1 end"}));

  // COM2's interrupt raised while COM1's handler runs comes in at its enable().
  journal.clear();
  setvect(12, [] {
    journal.push_back("com1");
    (void)inportb(0x3F8);
    outportb(0x2F8, 'n');
    enable();
    journal.push_back("com1 end");
    outportb(0x20, 0x20);
  });
  outportb(0x3F8, 'w');
  pc_safe_point();  // a port write is no safe point; delivery waits for one
  EXPECT_EQ(journal, (std::vector<std::string>{"com1", "com2", "com1 end"}));
}

}  // namespace
