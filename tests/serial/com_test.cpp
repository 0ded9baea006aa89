// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The serial driver against the machine's 8250 and 8259, with an in-test
// line behind each UART.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include "serial/com.h"
#include "test_line.h"

// Live allocations, to show that a failed open leaves the memory as it was.
// The replacements stay out of line: inlined, the optimiser sees malloc
// paired with operator delete and warns of a mismatch that is not there.
namespace {
// Counts blocks handed out by the replaced operators below and not yet returned. Two equal
// readings mean that no block was kept on balance, not that the same blocks are live. Memory taken
// directly with malloc does not show up here.
std::atomic<long> live_allocations{0};
}
__attribute__((noinline)) void* operator new(std::size_t size) {
  // A request for zero bytes becomes one byte, because malloc(0) may return null and that would be
  // taken for exhausted memory and throw.
  void* p = std::malloc(size ? size : 1);
  if (p == nullptr) throw std::bad_alloc();
  ++live_allocations;
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
__attribute__((noinline)) void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  void* p = std::malloc(size ? size : 1);
  // A failed request returns null and is not counted, which matches operator delete ignoring null,
  // so the balance holds after a failure too.
  if (p != nullptr) ++live_allocations;
  return p;
}
// The array forms go through the single-object forms, so each block is counted exactly once.
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
__attribute__((noinline)) void operator delete(void* p) noexcept {
  if (p != nullptr) --live_allocations;
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using testing_line::lines;
using testing_line::run_safe_points;

// The tests add register offsets to this base: +1 is the interrupt enable register, +4 the modem
// control register.
constexpr uint16_t kCom1 = 0x3F8;

class ComTest : public ::testing::Test {
 protected:
  // One open and close first, so that the machine's one-time set-up (its
  // source list, its exit hook) is not counted as memory an open kept.
  static void SetUpTestSuite() {
    testing_line::register_test_lines();
    open_port(1);
    com_close(1);
  }
  // The flag is a global that outlives a test, so a refusal one test asked for must not reach the
  // next test's open.
  void SetUp() override { testing_line::next_open_fails = false; }
  // Later ports first, as ports on a shared line must be closed; then the
  // driver as the program starts it (COM3 and COM4 where they stand).
  void TearDown() override {
    // Each port on a shared interrupt line puts back the vector it found when it opened, so only
    // the reverse order unwinds the chain. Ports that are not open just return -1, which is
    // ignored here.
    for (int port = 4; port >= 1; --port) com_close(port);
    com_driver_state = {};
  }
  // Opens at 1200 baud, 8 data bits, no parity, 1 stop bit: 115200 / 96 = 1200, and data code 3
  // means 8 bits. The default rings are the smallest the driver accepts. Returns the port number,
  // or -1 on failure.
  static int open_port(int port, uint16_t rx = 128, uint16_t tx = 64) { return com_open(port, 96, 0, 3, 0, rx, tx); }
};

// A snapshot of what an open may change: the vectors of IRQ 3 and IRQ 4, the interrupt
// controller's mask, the port table and the allocation count. now() fills the fields by position,
// so their order here must match the order there.
struct MachineState {
  InterruptHandler vector11, vector12;
  uint8_t pic_mask;
  ComPort* table[4];
  long allocations;
  static MachineState now() {
    return {getvect(11),
            getvect(12),
            inportb(0x21),
            {com_ports[0], com_ports[1], com_ports[2], com_ports[3]},
            live_allocations.load()};
  }
  bool operator==(const MachineState& o) const {
    // The table is compared by pointer: a replaced record is noticed, a change inside a record is
    // not.
    return vector11 == o.vector11 && vector12 == o.vector12 && pic_mask == o.pic_mask &&
           std::equal(table, table + 4, o.table) && allocations == o.allocations;
  }
};

// Each case spoils one argument of an otherwise valid call, so a refusal can be put down to that
// argument alone. Ring sizes 127 and 63 lie one below the limits of 128 and 64.
TEST_F(ComTest, RefusedOpensLeaveVectorTableMaskAndMemoryAsTheyWere) {
  struct Case {
    const char* what;
    int port, divisor, parity, data, stop;
    uint16_t rx, tx;
  };
  const Case cases[] = {
      {"port 0", 0, 96, 0, 3, 0, 128, 64},           {"port 5", 5, 96, 0, 3, 0, 128, 64},
      {"receive ring 127", 1, 96, 0, 3, 0, 127, 64}, {"transmit ring 63", 1, 96, 0, 3, 0, 128, 63},
      {"divisor 100", 1, 100, 0, 3, 0, 128, 64},     {"parity 16", 1, 96, 16, 3, 0, 128, 64},
      {"data 4", 1, 96, 0, 4, 0, 128, 64},           {"stop 2", 1, 96, 0, 3, 2, 128, 64},
  };
  ASSERT_EQ(open_port(2), 2);  // COM2 open beside them must stay untouched
  for (const Case& c : cases) {
    // Taken afresh for each case, with COM2 already open, so that COM2's vector, record and memory
    // are part of what must not change.
    MachineState before = MachineState::now();
    EXPECT_EQ(com_open(c.port, c.divisor, c.parity, c.data, c.stop, c.rx, c.tx), -1) << c.what;
    EXPECT_TRUE(MachineState::now() == before) << c.what;
  }
  EXPECT_EQ(com_open(1, 96, 0, 3, 0, 128, 64), 1) << "the smallest rings are accepted";
}

TEST_F(ComTest, OpenFailsWhenTheLineCannotBeOpened) {
  struct Case {
    const char* device;
    bool line_refuses;
    const char* message;
  };
  const Case cases[] = {
      {"test:1", true, "veska: test line: Device or resource busy\n"},
      {"/nonexistent/ttyUSB9", false, "veska: /nonexistent/ttyUSB9: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    // The device is looked up when the port opens, so the variable has to be set before each
    // attempt.
    setenv("VESKA_COM1", c.device, 1);
    testing_line::next_open_fails = c.line_refuses;
    ::testing::internal::CaptureStderr();
    // Taken after the capture of stderr has begun, since starting the capture allocates memory of
    // its own.
    MachineState before = MachineState::now();
    EXPECT_EQ(open_port(1), -1) << c.device;
    // Compared before the captured text is fetched: ending the capture and building the string
    // would alter the allocation count.
    bool unchanged = MachineState::now() == before;
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(unchanged) << c.device;
    EXPECT_EQ(err, c.message);
  }
  // The environment outlasts the test, so COM1 is pointed back at its test line for the tests that
  // follow.
  setenv("VESKA_COM1", "test:1", 1);
}

TEST_F(ComTest, OpeningAnOpenPortChangesNothing) {
  ASSERT_EQ(open_port(1), 1);
  ComPort* record = com_ports[0];
  ASSERT_EQ(com_putc(1, 'A'), 0);
  MachineState before = MachineState::now();
  // The settings differ from those of the first open, so any effect would show: divisor 24 would
  // take the line to 4800 baud.
  EXPECT_EQ(com_open(1, 24, 0, 3, 0, 256, 256), -1);
  EXPECT_TRUE(MachineState::now() == before);
  EXPECT_EQ(com_ports[0], record);
  EXPECT_EQ(lines[1]->settings.baud, 1200);
}

TEST_F(ComTest, OpenAndCloseRestoreTheMachine) {
  MachineState before = MachineState::now();
  ASSERT_EQ(open_port(1), 1);
  EXPECT_NE(getvect(12), before.vector12);
  // A clear bit in the controller's mask lets the interrupt through; bit 4 (0x10) belongs to IRQ
  // 4.
  EXPECT_EQ(inportb(0x21) & 0x10, 0) << "IRQ 4 unmasked";
  // 0x0F enables all four sources. Without bit 1, the transmitter's, 0x0D is left, as there is
  // nothing to send yet.
  EXPECT_EQ(inportb(kCom1 + 1), 0x0F & ~0x02) << "all four interrupts on; the idle transmitter's switched off";
  EXPECT_EQ(com_close(1), 0);
  EXPECT_TRUE(MachineState::now() == before);
  EXPECT_EQ(com_close(1), -1);
}

TEST_F(ComTest, OperationsOnAPortThatIsNotOpenFail) {
  // 0 and 5 lie outside the port range, while 1 and 4 are valid numbers that are merely closed;
  // both kinds must fail alike.
  for (int port : {0, 1, 4, 5}) {
    EXPECT_EQ(com_close(port), -1);
    EXPECT_EQ(com_getc(port), -1);
    EXPECT_EQ(com_peek(port), -1);
    EXPECT_EQ(com_rx_count(port), -1);
    EXPECT_EQ(com_tx_count(port), -1);
    EXPECT_EQ(com_putc(port, 'x'), -1);
    EXPECT_EQ(com_putc_wait(port, 'x'), -1);
    EXPECT_EQ(com_set_line(port, 96, 0, 3, 0), -1);
    EXPECT_EQ(com_set_flow(port, 1), -1);
    EXPECT_EQ(com_clear_xoff(port), -1);
    EXPECT_EQ(com_clear_xoff_sent(port), -1);
    EXPECT_EQ(com_mcr_set(port, 3), -1);
    EXPECT_EQ(com_mcr_clear(port, 3), -1);
    EXPECT_EQ(com_mcr_toggle(port, 3), -1);
  }
}

TEST_F(ComTest, LineSettingsReachTheLine) {
  ASSERT_EQ(open_port(1), 1);
  EXPECT_EQ(lines[1]->settings.baud, 1200);
  EXPECT_EQ(lines[1]->settings.data_bits, 8);
  EXPECT_EQ(lines[1]->settings.parity, 'N');
  EXPECT_EQ(lines[1]->settings.stop_bits, 1);
  struct Case {
    int divisor, parity, data, stop;
    long baud;
    char parity_name;
    int data_bits, stop_bits;
  };
  // The baud rate is 115200 / divisor, so 24 gives 4800 and 384 gives 300. The data code plus 5 is
  // the number of data bits, and stop code 4 asks for two stop bits. Parity codes 8, 24, 40 and 56
  // stand for odd, even, mark and space.
  const Case cases[] = {{24, 24, 2, 4, 4800, 'E', 7, 2},
                        {6, 8, 0, 0, 19200, 'O', 5, 1},
                        {384, 40, 1, 0, 300, 'M', 6, 1},
                        {12, 56, 3, 4, 9600, 'S', 8, 2}};
  for (const Case& c : cases) {
    ASSERT_EQ(com_set_line(1, c.divisor, c.parity, c.data, c.stop), 0);
    const lines::LineSettings& s = lines[1]->settings;
    EXPECT_EQ(s.baud, c.baud);
    EXPECT_EQ(s.parity, c.parity_name);
    EXPECT_EQ(s.data_bits, c.data_bits);
    EXPECT_EQ(s.stop_bits, c.stop_bits);
  }
  EXPECT_EQ(com_set_line(1, 95, 0, 3, 0), -1);
  // 9600 is what the last case above left behind (divisor 12).
  EXPECT_EQ(lines[1]->settings.baud, 9600) << "a refused code leaves the line alone";
}

TEST_F(ComTest, ReceiveRingHoldsItsSizeAndDropsTheRest) {
  ASSERT_EQ(open_port(1), 1);
  std::string bytes;
  // The first byte is 0xFF to show that it comes back as 255 and is not mistaken for the -1 of an
  // empty ring. The others carry their index, so a wrong order would show.
  for (int i = 0; i < 129; ++i) bytes.push_back(static_cast<char>(i == 0 ? 0xFF : i));
  lines[1]->receive(bytes);
  // One byte arrives per safe point, so 200 are more than enough for all 129.
  run_safe_points(200);
  EXPECT_EQ(com_rx_count(1), 128);
  EXPECT_EQ(com_peek(1), 255);
  EXPECT_EQ(com_getc(1), 255);
  for (int i = 1; i < 128; ++i) ASSERT_EQ(com_getc(1), i);
  EXPECT_EQ(com_getc(1), -1) << "the 129th byte was dropped";
  EXPECT_EQ(com_peek(1), -1);
  EXPECT_EQ(com_rx_count(1), 0);
}

TEST_F(ComTest, RingsLargerThan32767BytesKeepEveryByte) {
  ASSERT_EQ(open_port(1, 65535, 64), 1);
  const int n = 40000;
  std::string bytes;
  // The pattern repeats every 251 bytes, so data displaced by 256 or 32768 places would not match
  // by chance.
  for (int i = 0; i < n; ++i) bytes.push_back(static_cast<char>(i % 251));
  lines[1]->receive(bytes);
  run_safe_points(n);
  EXPECT_EQ(com_rx_count(1), n);
  int wrong = 0;
  // Mismatches are counted rather than checked one by one, so a broken ring gives one failure
  // instead of thousands.
  for (int i = 0; i < n; ++i) wrong += com_getc(1) != i % 251;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(com_getc(1), -1);
}

TEST_F(ComTest, ReceivedBytesWaitOnTheLineAtOneBytePerSafePoint) {
  ASSERT_EQ(open_port(1), 1);
  lines[1]->receive("abc");
  run_safe_points(2);
  EXPECT_EQ(com_rx_count(1), 2);
  EXPECT_EQ(lines[1]->incoming.size(), 1u) << "the rest waits on the line, not in the UART";
}

TEST_F(ComTest, TransmitRingSendsInOrderAndRefusesWhenFull) {
  ASSERT_EQ(open_port(1), 1);
  lines[1]->writable = false;  // the device holds the line: THR stays full
  int accepted = 0;
  while (com_putc(1, 'a' + accepted % 26) == 0) ++accepted;
  // The first byte moves on into the transmit register and frees its place in the ring, so 65
  // calls succeed while com_tx_count reports 64.
  EXPECT_EQ(accepted, 64 + 1) << "the ring, plus the byte waiting in THR";
  EXPECT_EQ(com_tx_count(1), 64);
  EXPECT_EQ(com_putc(1, 'x'), -1);
  EXPECT_EQ(com_tx_count(1), 64);

  lines[1]->writable = true;
  // Unlike receiving, sending is not limited to one byte per safe point: a single one empties all
  // 65.
  run_safe_points(1);
  std::string expected;
  for (int i = 0; i < accepted; ++i) expected.push_back(static_cast<char>('a' + i % 26));
  EXPECT_EQ(lines[1]->sent, expected);
  EXPECT_EQ(com_tx_count(1), 0);
  EXPECT_EQ(inportb(kCom1 + 1) & 0x02, 0) << "the transmitter interrupt is off again when the ring runs empty";
}

TEST_F(ComTest, PutcWaitWaitsForRoomAndGivesUpOnAStuckLine) {
  ASSERT_EQ(open_port(1), 1);
  lines[1]->writable = false;
  // Filled until refused, so that the call below really has to wait for room.
  while (com_putc(1, 'q') == 0) {
  }
  lines[1]->writable = true;  // drains at the next safe point, inside the wait
  EXPECT_EQ(com_putc_wait(1, 'z'), 0);
  run_safe_points(1);
  EXPECT_EQ(lines[1]->sent.back(), 'z');

  lines[1]->writable = false;
  while (com_putc(1, 'q') == 0) {
  }
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(com_putc_wait(1, 'z'), -1);
  // The bound sits a little below two seconds to leave room for timer granularity. This test
  // therefore takes at least that long.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
}

TEST_F(ComTest, XoffHoldsSendingUntilCleared) {
  ASSERT_EQ(open_port(1), 1);
  ASSERT_EQ(com_set_flow(1, 1), 0);
  // 0x93 is XOFF (0x13) with the top bit set, as it looks when that bit carries parity; the driver
  // must honour both.
  for (uint8_t xoff : {0x13, 0x93}) {
    lines[1]->sent.clear();
    lines[1]->receive(std::string(1, static_cast<char>(xoff)));
    run_safe_points(1);
    EXPECT_EQ(com_rx_count(1), 0) << "XOFF is not stored";
    com_putc(1, 'A');
    com_putc(1, 'B');
    run_safe_points(3);
    EXPECT_EQ(lines[1]->sent, "") << "held after " << int(xoff);
    // Returns 1 if a hold was in force and 0 if not, which is why the second call below gives 0.
    EXPECT_EQ(com_clear_xoff(1), 1);
    run_safe_points(1);
    EXPECT_EQ(lines[1]->sent, "AB") << "the bytes queued during the hold go out";
    EXPECT_EQ(com_clear_xoff(1), 0);
  }
  // Switching flow control off ends a hold as well, and restarts sending.
  lines[1]->sent.clear();
  lines[1]->receive("\x13");
  run_safe_points(1);
  com_putc(1, 'H');
  run_safe_points(2);
  EXPECT_EQ(lines[1]->sent, "");
  ASSERT_EQ(com_set_flow(1, 0), 0);
  run_safe_points(1);
  EXPECT_EQ(lines[1]->sent, "H") << "the byte queued during the hold goes out";
  // Without flow control XOFF is a byte like any other.
  lines[1]->receive("\x13");
  run_safe_points(1);
  EXPECT_EQ(com_getc(1), 0x13);
  com_putc(1, 'C');
  // The H is still there from the step before, as the record of sent bytes was not cleared in
  // between.
  EXPECT_EQ(lines[1]->sent, "HC");
}

TEST_F(ComTest, XoffIsSentOnceAtTheHighWaterMark) {
  ASSERT_EQ(open_port(1, 4096, 256), 1);
  ASSERT_EQ(com_set_flow(1, 1), 0);
  lines[1]->receive(std::string(341, 'x'));
  run_safe_points(341);
  EXPECT_EQ(com_rx_count(1), 341);
  EXPECT_EQ(lines[1]->sent, "") << "341 waiting, but none arrived on top of them";
  // The first of these bytes arrives with 341 already stored and triggers the XOFF; the second
  // must not trigger another.
  lines[1]->receive("yz");
  run_safe_points(2);
  EXPECT_EQ(lines[1]->sent, "\x13") << "exactly one XOFF";
  EXPECT_EQ(com_rx_count(1), 343) << "the bytes are stored all the same";
  // Clearing the note that XOFF was sent lets the next byte above the mark send one again, as the
  // "w" does.
  EXPECT_EQ(com_clear_xoff_sent(1), 1);
  lines[1]->receive("w");
  run_safe_points(1);
  EXPECT_EQ(lines[1]->sent, "\x13\x13");
  // Draining below the mark and switching flow control again resets it.
  while (com_getc(1) >= 0) {
  }
  ASSERT_EQ(com_set_flow(1, 1), 0);
  EXPECT_EQ(com_clear_xoff_sent(1), 0);
}

TEST_F(ComTest, ModemControlKeepsOut2AndDrivesTheLine) {
  ASSERT_EQ(open_port(1), 1);
  EXPECT_EQ(inportb(kCom1 + 4), 0x08);
  EXPECT_FALSE(lines[1]->dtr);
  struct Step {
    // The steps build on each other: each operation starts from the register value the previous
    // one left.
    int (*op)(int, int);
    int bits;
    uint8_t mcr;
    bool dtr, rts;
  };
  // OUT2 (0x08) survives every operation. Toggling 0x0B on 0x0A gives 0x01, and with OUT2 kept the
  // result is 0x09; clearing 0xFF still leaves 0x08.
  const Step steps[] = {
      {com_mcr_set, 3, 0x0B, true, true},        {com_mcr_clear, 0x08, 0x0B, true, true},
      {com_mcr_clear, 0x01, 0x0A, false, true},  {com_mcr_toggle, 0x0B, 0x09, true, false},
      {com_mcr_toggle, 0x04, 0x0D, true, false}, {com_mcr_clear, 0xFF, 0x08, false, false},
  };
  for (const Step& s : steps) {
    ASSERT_EQ(s.op(1, s.bits), 0);
    // The driver's own copy in the port record and the UART's register must agree after each step.
    EXPECT_EQ(com_ports[0]->mcr, s.mcr);
    EXPECT_EQ(inportb(kCom1 + 4), s.mcr);
    EXPECT_EQ(lines[1]->dtr, s.dtr);
    EXPECT_EQ(lines[1]->rts, s.rts);
  }
}

TEST_F(ComTest, LoopbackReturnsWhatIsSentAndKeepsItOffTheLine) {
  ASSERT_EQ(open_port(1), 1);
  ASSERT_EQ(com_mcr_set(1, MCR_LOOP | MCR_DTR), 0);
  EXPECT_FALSE(lines[1]->dtr) << "in loopback the outputs are off the connector";
  for (char c : std::string("LOOP")) com_putc(1, c);
  lines[1]->receive("line");  // waits: the receiver hears only the loop
  run_safe_points(4);
  EXPECT_EQ(lines[1]->sent, "");
  std::string got;
  for (int b; (b = com_getc(1)) >= 0;) got.push_back(static_cast<char>(b));
  EXPECT_EQ(got, "LOOP");
  // The mask drops the delta bits in the low half. RTS was not set, so CTS (0x10) stays clear.
  EXPECT_EQ(com_ports[0]->modem_status & 0xF0, 0x20 | 0x80) << "DTR and OUT2 looped to DSR and DCD";
}

TEST_F(ComTest, ModemStatusFollowsTheLine) {
  ASSERT_EQ(open_port(1), 1);
  lines[1]->modem = lines::kModemCts | lines::kModemDcd;
  run_safe_points(1);
  // 0x90 is DCD and CTS. The delta bit of CTS (0x01) is absent because CTS was already on before
  // the change.
  EXPECT_EQ(com_ports[0]->modem_status, 0x90 | 0x08 | 0x02) << "DSR dropped and DCD rose: their delta bits are set";
}

TEST_F(ComTest, Com3OnCom1sLinePassesOnWhatItsUartDidNotRaise) {
  InterruptHandler system_handler = getvect(12);
  ASSERT_EQ(open_port(1), 1);
  InterruptHandler com1_entry = getvect(12);
  ASSERT_EQ(open_port(3), 3);
  // COM3 opened second, so its entry sits in the vector and must hand on to the COM1 entry it
  // saved whatever its own UART did not raise.
  EXPECT_EQ(com_ports[2]->old_vector, com1_entry);
  lines[1]->receive("1");
  lines[3]->receive("3");
  run_safe_points(2);
  EXPECT_EQ(com_getc(1), '1');
  EXPECT_EQ(com_getc(3), '3');
  // Transmitting on COM1 also runs through COM3's entry.
  com_putc(1, 'T');
  run_safe_points(1);
  EXPECT_EQ(lines[1]->sent, "T");
  // Port 0x20 reads back the controller's pending requests, one bit per IRQ.
  EXPECT_EQ(inportb(0x20), 0) << "nothing left requesting";

  EXPECT_EQ(com_close(3), 0);
  EXPECT_EQ(getvect(12), com1_entry);
  EXPECT_EQ(inportb(0x21) & 0x10, 0x10) << "COM3's close masks the shared line";
  EXPECT_EQ(com_close(1), 0);
  EXPECT_EQ(getvect(12), system_handler);
}

TEST_F(ComTest, BothLinesAtOnce) {
  ASSERT_EQ(open_port(1), 1);
  ASSERT_EQ(open_port(2), 2);
  lines[1]->receive("pk");
  lines[2]->receive("ts;");
  // Each line delivers its own byte at a safe point, so three are enough for the longer of the two
  // strings.
  run_safe_points(3);
  EXPECT_EQ(com_rx_count(1), 2);
  EXPECT_EQ(com_rx_count(2), 3);
  com_putc(2, 'F');
  com_putc(1, 'X');
  EXPECT_EQ(lines[2]->sent, "F");
  EXPECT_EQ(lines[1]->sent, "X");
}

TEST_F(ComTest, DefinedPortsAreUsedByLaterOpens) {
  EXPECT_EQ(com_define_port(2, 0x100, 0x20, 13), -1);
  // Zeros select the standard values, checked next: base 0x3E8, mask bit 0x10 and vector 12. COM3
  // has index 0 in these tables.
  EXPECT_EQ(com_define_port(3, 0, 0, 0), 0);
  EXPECT_EQ(com_ext_base[0], 0x3E8);
  EXPECT_EQ(com_ext_irq_mask[0], 0x10);
  EXPECT_EQ(com_ext_vector[0], 12);

  // Vector 13 is 8 + 5, and 0x20 is bit 5 of the mask. TearDown resets the driver's state, so the
  // move does not reach later tests.
  ASSERT_EQ(com_define_port(4, 0x2A0, 0x20, 13), 0);  // IRQ 5
  InterruptHandler before = getvect(13);
  ASSERT_EQ(open_port(4), 4);
  EXPECT_EQ(com_ports[3]->base, 0x2A0);
  EXPECT_EQ(inportb(0x2A0 + 4), 0x08) << "the UART sits at the new address";
  EXPECT_EQ(inportb(0x21) & 0x20, 0);
  lines[4]->receive("5");
  run_safe_points(1);
  EXPECT_EQ(com_getc(4), '5') << "its interrupt arrives on IRQ 5";
  EXPECT_EQ(com_close(4), 0);
  EXPECT_EQ(getvect(13), before);
}

}  // namespace
