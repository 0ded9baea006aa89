// The one way out to either device. PK-232 traffic is echoed in the
// transmit pane; TS-440 traffic is not shown.
#include "pk232/send.h"

#include "core/globals.h"
#include "screen/panes.h"
#include "serial/com.h"

namespace {

// Lines (COM1-COM4) that stood still the last time a byte waited for room.
// Until such a line takes a byte again nothing waits on it, so a run of
// strings on a held or dead line (a hundred tuning commands, the lines of a
// file) costs one wait, not one a string.
bool line_stalled[5];

// Each byte waits for room while the line drains, so that a message, a file
// line or a burst of tuning commands arrives whole. A byte is given up only
// when the line has not moved for the driver's wait; the driver drops what
// then finds the ring full.
void queue_byte(int port, unsigned char byte) {
  if (port < 1 || port > 4) {
    com_putc(port, byte);  // no such port: refused at once
    return;
  }
  bool& stalled = line_stalled[port];
  if (stalled)
    stalled = com_putc(port, byte) != 0;
  else
    stalled = com_putc_wait(port, byte) != 0;
}

}  // namespace

void send_string(int dest, const char* text) {
  const int port = dest == 0 ? pk232_port : ts440_port;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    // The pane takes string characters as signed bytes, as the panes'
    // string routines pass them: codes 128-255 show nothing.
    if (dest == 0) tx_putc(static_cast<signed char>(*p));
    queue_byte(port, *p);
  }
}

void pk232_command(int dest, const char* text) {
  tx_putc('\r');
  tx_puts("CMD: ");
  send_string(dest, text);
}
