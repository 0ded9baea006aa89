// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The line side of a UART: whatever a COM port is wired to. A backend is a
// device file (serial port, USB adapter, pseudo-terminal) or an in-process
// device with timers of its own (the simulated station). Each port's
// backend is named by VESKA_COM1 to VESKA_COM4.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/events.h"

namespace lines {

struct LineSettings {
  long baud = 1200;
  int data_bits = 8;  // 5 to 8
  char parity = 'N';  // 'N' none, 'O' odd, 'E' even, 'M' mark, 'S' space
  int stop_bits = 1;  // 1 or 2
};

// What the program last asked of a line: its settings and its modem
// outputs. A backend whose connection comes back (a device plugged in
// again, a server reached again) gives the new one the same through
// reapply, as the UART's registers still say.
class AskedSettings {
 public:
  void ask_line(const LineSettings& settings) { line_ = settings, line_asked_ = true; }
  void ask_outputs(bool dtr, bool rts) { dtr_ = dtr, rts_ = rts, outputs_asked_ = true; }

  // Calls apply_line(settings) and apply_outputs(dtr, rts) for what has
  // been asked so far.
  template <typename ApplyLine, typename ApplyOutputs>
  void reapply(ApplyLine apply_line, ApplyOutputs apply_outputs) const {
    if (line_asked_) apply_line(line_);
    if (outputs_asked_) apply_outputs(dtr_, rts_);
  }

 private:
  LineSettings line_{};
  bool line_asked_ = false;
  bool dtr_ = false, rts_ = false;
  bool outputs_asked_ = false;
};

// MSR bits 4 to 7, as the backend reports its modem inputs.
enum : uint8_t { kModemCts = 0x10, kModemDsr = 0x20, kModemRi = 0x40, kModemDcd = 0x80 };

class LineBackend : public host::EventSource {
 public:
  // Opens the line. On failure returns false and sets `error` to the
  // reason, e.g. "/dev/ttyUSB0: Permission denied".
  virtual bool open(std::string& error) = 0;
  virtual void close() = 0;

  virtual void configure(const LineSettings& settings) = 0;
  virtual void set_modem_outputs(bool dtr, bool rts) = 0;
  // The modem inputs (MSR bits 4-7). They may change only when the
  // backend's own code runs: at a poll (on_ready, on_deadline), open or
  // close; the UART asks again only then.
  virtual uint8_t modem_inputs() = 0;

  // The next received byte, or -1; never a system call. The UART asks at
  // every safe point: a backend that reads in blocks hands each block over
  // whole (hand_over), and its bytes are taken from there without a call;
  // any other backend answers through read_byte().
  int take_byte() {
    if (next_ != end_) return *next_++;
    return input_ == Input::kByByte ? read_byte() : -1;
  }
  // Whether a received byte waits, handed over or held by the backend.
  bool has_input() const { return next_ != end_ || (input_ == Input::kByByte && holds_input()); }

  // The next byte a backend that gives its input byte by byte holds, or -1.
  virtual int read_byte() { return -1; }
  // Whether the line can take a byte now, and taking it.
  virtual bool can_write() = 0;
  virtual void write_byte(uint8_t byte) = 0;

  // Whether the line works now. A backend whose line fails while running
  // (an I/O error, a hang-up, end of file, a reset connection, a device
  // node gone, a rig that stopped answering) says so here, keeps trying to
  // get it back by itself, and describes the fault for the operator in
  // fault(), e.g. "/dev/ttyUSB0: device gone" or "shack:3001: connection
  // refused". While the line is down can_write() is false.
  virtual bool line_up() const { return true; }
  virtual std::string fault() const { return {}; }

  // A backend whose peer may be slow to answer (a station over the
  // network, a rig behind rigctld) may return from open() while the line is
  // still opening, and names here what it waits for ("127.0.0.1:4532")
  // until the first connection is made or fails; "" otherwise. The line is
  // then up, or down with the reason in fault().
  virtual std::string waiting_for() const { return {}; }
  // News for the operator from a line that works, e.g. "the server speaks
  // Telnet; use rfc2217:", or "". Each text is told once.
  virtual std::string remark() const { return {}; }

 protected:
  // How the backend gives its received bytes: in blocks it hands over, or
  // one at a time through read_byte() and holds_input().
  enum class Input { kByByte, kInBlocks };
  LineBackend() = default;
  explicit LineBackend(Input input) : input_(input) {}

  // A block of received bytes for the UART, which stays where it is until
  // taken or dropped.
  void hand_over(const uint8_t* block, size_t length) {
    next_ = block;
    end_ = block + length;
  }
  bool handed_over_taken() const { return next_ == end_; }
  void drop_handed_over() { next_ = end_ = nullptr; }

 private:
  Input input_ = Input::kByByte;
  const uint8_t* next_ = nullptr;
  const uint8_t* end_ = nullptr;
};

// Makes the backend a VESKA_COMn value names: "sim:..." and other
// registered prefixes go to their factory, anything else is a device path.
// `forms` shows the operator what the prefix takes ("sim:pk232, sim:ts440").
using LineBackendFactory = std::function<std::unique_ptr<LineBackend>(const std::string& name)>;
void register_line_backend(const std::string& prefix, LineBackendFactory factory, std::string forms = {});
std::unique_ptr<LineBackend> make_line_backend(const std::string& name);
// Every form a VESKA_COMn value can take, for the operator, one a line.
std::string line_forms();
// Whether `name` starts as one of those forms does ("tcp:", "sim:"...).
bool names_line_form(const std::string& name);

}  // namespace lines
