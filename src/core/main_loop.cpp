// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The main loop's pass: the clock, at most one key, one PK-232 byte and one
// TS-440 byte, in that order; and the ways the program ends.
#include "core/main_loop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "contact/qso_record.h"
#include "core/keys.h"
#include "dos/console.h"
#include "host/events.h"
#include "host/signals.h"
#include "host/time_scale.h"
#include "logbook/capture.h"
#include "logbook/log.h"
#include "network/station_net.h"
#include "pk232/mode.h"
#include "screen/box.h"
#include "screen/main_screen.h"
#include "screen/notices.h"
#include "screen/panes.h"
#include "screen/review.h"
#include "serial/com.h"
#include "station/station_data.h"
#include "ts440/rig.h"

namespace {

// The margin: the bell from the 61st printable character of a typed line,
// and a carriage return after the 69th.
constexpr int kBellColumn = 61;
constexpr int kLineEndColumn = 69;
constexpr int kCtrlD = 4;
constexpr int kEscape = 27;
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
  // Escape closes the review of TEXT IN, and goes nowhere else.
  if (code == kEscape && review_open()) {
    review_toggle();
    return;
  }
  // In receive mode typed text goes nowhere, and the operator is told how
  // to transmit; a lone Escape (the start of the Escape-digit keys) says
  // nothing.
  if (xmit_mode) {
    type_character(code);
  } else if (code != kEscape) {
    flash_notice(kReceiveNotice);
  }
}

// Whether the PK-232 has said anything yet. A controller that is off, on
// another speed or on the other cable sends nothing at all: after the
// initialisation it has kFirstAnswerSeconds before the line's notice asks.
struct FirstAnswer {
  bool heard = false;
  bool overdue = false;
  bool started = false;
  std::chrono::steady_clock::time_point due;
};

// What the main loop keeps for the run (the program's own type_col aside).
struct MainLoopState {
  FirstAnswer first_answer;
  char told[2][96] = {};  // each line's news last shown
  unsigned long seen_news = ~0ul;  // the lines' news last asked; none yet: the first pass asks
  unsigned passes_since_housekeeping = 0;
};
MainLoopState loop_state;

// One line's part of the notice: what names it, kept whole, and the reason,
// which gives way when the parts do not fit.
struct LinePart {
  std::string head;
  std::string reason;
};

// The parts joined by "; ", cut to fit the notice: the room the names
// leave is shared among the reasons, a short one keeping all of its own
// and leaving the rest to the others; a reason cut ends in "...". The
// names of the ports are never cut.
std::string fitted(std::vector<LinePart> parts) {
  constexpr size_t kEllipsis = 3;
  size_t fixed = 0;
  for (const LinePart& part : parts) fixed += (fixed ? 2 : 0) + part.head.size();
  size_t room = fixed < static_cast<size_t>(kNoticeWidth) ? kNoticeWidth - fixed : 0;
  std::vector<LinePart*> by_length(parts.size());
  std::transform(parts.begin(), parts.end(), by_length.begin(), [](LinePart& part) { return &part; });
  std::sort(by_length.begin(), by_length.end(),
            [](const LinePart* a, const LinePart* b) { return a->reason.size() < b->reason.size(); });
  for (size_t i = 0; i < by_length.size(); ++i) {
    std::string& reason = by_length[i]->reason;
    const size_t share = room / (by_length.size() - i);
    if (reason.size() > share) reason = reason.substr(0, share > kEllipsis ? share - kEllipsis : 0) + "...";
    room -= std::min(room, reason.size());
  }
  std::string notice;
  for (const LinePart& part : parts) notice += (notice.empty() ? "" : "; ") + part.head + part.reason;
  return notice;
}

// A device line that is down shows in the bottom frame line until it is
// back, and so does a PK-232 that has not answered in time; while both
// lines work nothing is drawn. Out of line: the pass carries only
// watch_lines' test.
[[gnu::noinline]] void show_line_states() {
  struct Line {
    int port;
    const char* device;
  };
  const Line lines[] = {{pk232_port, "PK232"}, {ts440_port, "TS440"}};
  std::vector<LinePart> parts;
  for (const Line& line : lines) {
    char head[32];
    char fault[96];
    if (com_line_state(line.port, fault, sizeof fault) != 0) {
      if (line.port != pk232_port || !loop_state.first_answer.overdue) continue;
      std::snprintf(head, sizeof head, "COM%d (%s): ", line.port, line.device);
      parts.push_back({head, "no answer; is it on, and at 1,200 baud?"});
      continue;
    }
    std::snprintf(head, sizeof head, "COM%d (%s) down: ", line.port, line.device);
    parts.push_back({head, fault});
  }
  set_notice(NoticeKind::kLines, fitted(std::move(parts)).c_str());
}

void check_first_answer() {
  if (loop_state.first_answer.heard || loop_state.first_answer.overdue || !loop_state.first_answer.started) return;
  if (std::chrono::steady_clock::now() < loop_state.first_answer.due) return;
  loop_state.first_answer.overdue = true;
  show_line_states();
}

void note_first_answer() {
  loop_state.first_answer.heard = true;
  if (!loop_state.first_answer.overdue) return;
  loop_state.first_answer.overdue = false;
  show_line_states();
}

// A line's news ("COM1: the server speaks Telnet; use rfc2217:") is shown
// for a moment, and each text only once in a run.
void flash_line_remarks() {
  auto& told = loop_state.told;
  const int ports[2] = {pk232_port, ts440_port};
  for (int i = 0; i < 2; ++i) {
    char remark[96];
    if (com_line_remark(ports[i], remark, sizeof remark) == 0 || std::strcmp(remark, told[i]) == 0) continue;
    std::snprintf(told[i], sizeof told[i], "%s", remark);
    char notice[112];
    std::snprintf(notice, sizeof notice, "COM%d: %s", ports[i], remark);
    flash_notice(notice);
  }
}

// The lines are asked only when their state may have changed: asking on
// every pass would cost more than the rest of a received byte's way.
void watch_lines() {
  const unsigned long news = com_line_news();
  if (news == loop_state.seen_news) return;
  loop_state.seen_news = news;
  show_line_states();
  flash_line_remarks();
}

bool take_pk232_byte() {
  if (com_rx_count(pk232_port) <= 0) return false;
  if (!loop_state.first_answer.heard) [[unlikely]]
    note_first_answer();
  rx_putc(com_getc(pk232_port) & 0x7F);
  return true;
}

bool take_ts440_byte() {
  if (com_rx_count(ts440_port) <= 0) return false;
  rig_collect(com_getc(ts440_port));
  return true;
}

// How long the way out may wait, all told, for the lines and outputs to
// take their last bytes; the terminal's own wait for its last bytes comes
// after it, and the program ends within a second whatever they do.
constexpr auto kWayOutBudget = std::chrono::milliseconds(500);

// Ports in the reverse order of opening (COM3/COM4 may share the interrupt
// line of COM1/COM2), then the save file and the printer, then the ADIF
// copy; returned are the words on what an output did not take (dropped).
// Safe to run more than once.
std::string close_devices() {
  com_close(ts440_port);
  com_close(pk232_port);
  std::string dropped = capture_close();
  dropped += log_close();
  return dropped;
}

// Every way out: the devices closed, the network's last word sent, the
// terminal given back, and then what the outputs did not take and the
// network's counts on standard error, where the operator sees them.
void stop_station() {
  host::begin_way_out(kWayOutBudget);
  const std::string dropped = close_devices();
  const std::string counts = network_stop();
  console_stop();
  std::fputs(dropped.c_str(), stderr);
  std::fputs(counts.c_str(), stderr);
}

}  // namespace

void main_loop_start() {
  loop_state.first_answer = {};
  loop_state.first_answer.started = true;
  loop_state.first_answer.due =
      std::chrono::steady_clock::now() + host::scaled(std::chrono::seconds(kFirstAnswerSeconds));
}

long main_loop_ms_to_due() {
  long due = ms_to_notice_expiry();
  if (loop_state.first_answer.started && !loop_state.first_answer.heard && !loop_state.first_answer.overdue) {
    const auto left = loop_state.first_answer.due - std::chrono::steady_clock::now();
    const long ms = std::max(0L, static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
    if (due < 0 || ms < due) due = ms;
  }
  return due;
}

namespace {

// What needs no look at every received byte: the notices' timers, the
// PK-232's first answer, the network (the QSO call's worked-before notice,
// the rig's status to the loggers) and the ADIF copy's backlog. A pass that
// took nothing runs it; in a flood it runs every kHousekeepingEvery passes,
// a few microseconds apart, so that the byte's way stays short.
constexpr unsigned kHousekeepingEvery = 32;

[[gnu::noinline]] void housekeeping() {
  loop_state.passes_since_housekeeping = 0;
  expire_notices();
  review_service();
  check_first_answer();
  network_service();
  log_service();
}

}  // namespace

int main_pass() {
  update_clock(0);
  bool busy = false;
  if (kbhit()) {
    take_key();
    busy = true;
  }
  busy = take_pk232_byte() || busy;
  busy = take_ts440_byte() || busy;
  // Flushes due and failures to report, outside the receive path.
  capture_service();
  if (!busy || ++loop_state.passes_since_housekeeping >= kHousekeepingEvery) housekeeping();
  // Last, after every safe point of the pass: a line that comes back in one
  // of their polls (a connection completed) is shown before the loop
  // waits, since that line may send nothing to end the wait.
  watch_lines();
  return busy ? 0 : 1;
}

void exit_sequence() {
  // A contact still open gets the F5 dialogue (end or abort) first.
  if (qso_in_progress()) {
    if (KeyAction log = key_action(KEY_F5)) log();
  }
  stop_station();
  std::exit(0);
}

void end_from_small_terminal() {
  // No dialogue could be seen: the contact is logged as ended, as on a
  // signal, and nothing waits for a key that a small terminal drops.
  if (qso_in_progress()) log_contact_on_signal();
  stop_station();
  std::exit(0);
}

void end_on_signal(int signo) {
  // No dialogue now: the contact is logged as ended, with no details.
  if (qso_in_progress()) log_contact_on_signal();
  stop_station();
  host::exit_by_signal(signo);
}
