// The line side of a UART: whatever a COM port is wired to. A backend is a
// device file (serial port, USB adapter, pseudo-terminal) or an in-process
// device with timers of its own (the simulated station). Each port's
// backend is named by VESKA_COM1 to VESKA_COM4.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/events.h"

namespace platform {

struct LineSettings {
  long baud = 1200;
  int data_bits = 8;   // 5 to 8
  char parity = 'N';   // 'N' none, 'O' odd, 'E' even, 'M' mark, 'S' space
  int stop_bits = 1;   // 1 or 2
};

// MSR bits 4 to 7, as the backend reports its modem inputs.
enum : uint8_t { kModemCts = 0x10, kModemDsr = 0x20, kModemRi = 0x40, kModemDcd = 0x80 };

class LineBackend : public EventSource {
 public:
  // Opens the line. On failure returns false and sets `error` to the
  // reason, e.g. "/dev/ttyUSB0: Permission denied".
  virtual bool open(std::string& error) = 0;
  virtual void close() = 0;

  virtual void configure(const LineSettings& settings) = 0;
  virtual void set_modem_outputs(bool dtr, bool rts) = 0;
  virtual uint8_t modem_inputs() = 0;

  // The next received byte from the backend's own buffer, or -1. Never
  // makes a system call.
  virtual int read_byte() = 0;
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
};

// Makes the backend a VESKA_COMn value names: "sim:..." and other
// registered prefixes go to their factory, anything else is a device path.
using LineBackendFactory = std::function<std::unique_ptr<LineBackend>(const std::string& name)>;
void register_line_backend(const std::string& prefix, LineBackendFactory factory);
std::unique_ptr<LineBackend> make_line_backend(const std::string& name);

}  // namespace platform
