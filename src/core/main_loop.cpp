// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The main loop's pass: the clock, at most one key, one PK-232 byte and one
// TS-440 byte, in that order; and the ways the program ends.
#include "core/main_loop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "contact/qso_record.h"
#include "core/keys.h"
#include "logbook/capture.h"
#include "logbook/log.h"
#include "pk232/mode.h"
#include "dos/console.h"
#include "host/signals.h"
#include "screen/box.h"
#include "screen/main_screen.h"
#include "screen/notices.h"
#include "screen/panes.h"
#include "serial/com.h"
#include "station/station_data.h"
#include "ts440/rig.h"

namespace {

// The margin: the bell from the 61st printable character of a typed line,
// and a carriage return after the 69th.
constexpr int kBellColumn = 61;
constexpr int kLineEndColumn = 69;
constexpr int kCtrlD = 4;
constexpr int kExitRequested = 255;

// Printable characters typed on the current line.
int type_col = 0;

void type_character(int code) {
  com_putc(pk232_port, code);
  if (code == kCtrlD) tx_puts("<CTL-D>");
  if (code >= ' ') {
    ++type_col;
    if (type_col >= kBellColumn) console_bell();
  }
  if (type_col >= kLineEndColumn) {
    com_putc(pk232_port, '\r');
    tx_putc('\r');
    type_col = 0;
  }
  tx_putc(code);
  if (code == '\r') type_col = 0;
}

void take_key() {
  int code = getch();
  if (code == 0) {
    const int key = getch() + 128;
    // A key's action may open a dialogue, during which the main loop does
    // not run: captured text reaches its file first. A failure is told by
    // the action itself (Alt-F6, Alt-F10) or after it.
    capture_flush();
    if (do_key(key) == kExitRequested) exit_sequence();
    return;
  }
  // In receive mode typed text goes nowhere.
  if (xmit_mode) type_character(code);
}

// A device line that is down shows in the bottom frame line until it is
// back; while both lines work nothing is drawn. Out of line: the pass
// carries only watch_lines' test.
[[gnu::noinline]] void show_line_states() {
  struct Line {
    int port;
    const char* device;
  };
  const Line lines[] = {{pk232_port, "PK232"}, {ts440_port, "TS440"}};
  char notice[160] = "";
  for (const Line& line : lines) {
    char fault[96];
    if (com_line_state(line.port, fault, sizeof fault) != 0) continue;
    const size_t used = std::strlen(notice);
    std::snprintf(notice + used, sizeof notice - used, "%sCOM%d (%s) down: %s", used ? "; " : "", line.port,
                  line.device, fault);
  }
  set_notice(NoticeKind::kLines, notice);
}

// The lines are asked only when their state may have changed: asking on
// every pass would cost more than the rest of a received byte's way.
void watch_lines() {
  static unsigned long seen_news = ~0ul;  // none yet: the first pass asks
  const unsigned long news = com_line_news();
  if (news == seen_news) return;
  seen_news = news;
  show_line_states();
}

bool take_pk232_byte() {
  if (com_rx_count(pk232_port) <= 0) return false;
  rx_putc(com_getc(pk232_port) & 0x7F);
  return true;
}

bool take_ts440_byte() {
  if (com_rx_count(ts440_port) <= 0) return false;
  rig_collect(com_getc(ts440_port));
  return true;
}

// Ports in the reverse order of opening (COM3/COM4 may share the interrupt
// line of COM1/COM2), then the save file and the printer; with `tell`, text
// they failed to take is reported. Safe to run more than once.
void close_devices(bool tell) {
  com_close(ts440_port);
  com_close(pk232_port);
  capture_close(tell);
}

}  // namespace

int main_pass() {
  update_clock(0);
  watch_lines();
  expire_notices();
  bool busy = false;
  if (kbhit()) {
    take_key();
    busy = true;
  }
  busy = take_pk232_byte() || busy;
  busy = take_ts440_byte() || busy;
  // Flushes due and failures to report, outside the receive path.
  capture_service();
  return busy ? 0 : 1;
}

void exit_sequence() {
  // A contact still open gets the F5 dialogue (end or abort) first.
  if (qso_in_progress()) {
    if (KeyAction log = key_action(KEY_F5)) log();
  }
  close_devices(true);
  console_stop();
  std::exit(0);
}

void end_on_signal(int signo) {
  // No dialogue now: the contact is logged as ended, with no details.
  if (qso_in_progress()) log_contact_on_signal();
  close_devices(false);
  console_stop();
  platform::exit_by_signal(signo);
}
