// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "logbook/capture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "dos/dos.h"
#include "dos/files.h"
#include "host/events.h"
#include "host/time_scale.h"
#include "logbook/held_output.h"
#include "screen/box.h"
#include "screen/panes.h"
#include "screen/video.h"
#include "station/station_data.h"

CaptureState capture_state;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFlushAge = std::chrono::seconds(1);
// How often text an output did not take is offered again.
constexpr auto kRetry = std::chrono::milliseconds(50);
// Text held this long is offered at once, in the receive path: a write that
// does not wait costs little there.
constexpr size_t kOfferAt = size_t{64} * 1024;
constexpr size_t kOfferEvery = 4096;
// The most a copy holds for an output that takes nothing: past it the copy
// has failed, before the output's time is up.
constexpr size_t kMostHeld = size_t{4} * 1024 * 1024;
// How long switching a copy off, and the way out, wait for an output to
// take what it holds; the way out waits no longer than its budget for all
// of them (host/events.h).
constexpr Clock::duration kSwitchOffWait = std::chrono::milliseconds(200);
constexpr Clock::duration kExitWait = std::chrono::milliseconds(150);

// The status line's SAVE and PRINT fields ("ON " covers "OFF").
constexpr int kSaveColumn = 42;
constexpr int kPrintColumn = 58;
constexpr int kStatusRow = 2;

constexpr char kSaveFailed[] = "Unable to Write Save File: Press any key to continue";
constexpr char kPrintFailed[] = "Unable to Write to Printer: Press any key to continue";

// One copy: its stream's state between the sink and the main loop.
struct Copy {
  bool failed = false;  // a write or flush failed; not yet reported
  HeldOutput text;  // given since the last flush, or not yet taken
  Clock::time_point held_since;  // when the oldest of it was given
  Clock::time_point next_try;  // when text the output did not take is offered again
  size_t added = 0;  // characters given since the last offer in the receive path
};

Copy save_copy, print_copy;

void show_switch(int column, int on) {
  gotoxy(column, kStatusRow);
  vid_puts(on ? "ON " : "OFF");
}

void put(Copy& copy, FILE* stream, int c) {
  if (copy.failed) return;
  if (!copy.text.holding()) copy.held_since = Clock::now();
  copy.text.add(static_cast<char>(c & 0xFF));
  // A flood: offered every few kilobytes once much is held, and failed
  // when far more is held than any output would leave untaken.
  if (++copy.added < kOfferEvery || copy.text.size() < kOfferAt) return;
  copy.added = 0;
  if (!copy.text.offer(stream) || copy.text.size() > kMostHeld) copy.failed = true;
}

class CaptureSink : public RxSink {
 public:
  void take(int c) override {
    if (save_on && save_fp != nullptr) put(save_copy, save_fp, c);
    if (print_on && print_fp != nullptr) put(print_copy, print_fp, c);
  }
};

CaptureSink capture_sink;

// The save file's text goes to the disk, not only to the system's cache:
// a pulled plug loses at most the last second.
bool sync_save() { return flush_to_disk(save_fp) == 0; }
bool sync_print() { return true; }

// Offers the copy's text to its output once it has waited a second (or
// `now`), and again while the output has not taken it all; an output that
// failed, or took nothing for ten seconds, fails the copy.
void flush(Copy& copy, FILE* stream, bool (*sync)(), bool now) {
  if (!copy.text.holding() || copy.failed) return;
  const Clock::time_point at = Clock::now();
  if (!now && (copy.text.waiting() ? at < copy.next_try : at - copy.held_since < host::scaled(kFlushAge))) return;
  copy.next_try = at + host::scaled(kRetry);
  if (!copy.text.offer(stream)) copy.failed = true;
  else if (!copy.text.holding() && !sync()) copy.failed = true;
}

// How a copy ended: whether all it was given reached its output, and how
// much of it the output never took.
struct Stopped {
  bool kept = true;
  size_t dropped = 0;
};

// What the copy holds, given its last chance on the way to being closed.
Stopped finish(Copy& copy, FILE* stream, bool (*sync)(), Clock::duration wait) {
  if (copy.failed) return {false, copy.text.size()};
  if (!copy.text.holding()) return {};
  const bool taken = copy.text.drain(stream, wait) && sync();
  return {taken, copy.text.size()};
}

void flush_save(bool now) { flush(save_copy, save_fp, sync_save, now); }
void flush_print(bool now) { flush(print_copy, print_fp, sync_print, now); }

// Closes the save file.
Stopped stop_save(Clock::duration wait) {
  const Stopped stopped = finish(save_copy, save_fp, sync_save, wait);
  save_fp = nullptr;
  save_on = 0;
  save_copy = Copy{};
  show_switch(kSaveColumn, save_on);
  return stopped;
}

// The printer stream stays open for the whole run; a later switch-on
// tries it again.
Stopped stop_print(Clock::duration wait) {
  const Stopped stopped = finish(print_copy, print_fp, sync_print, wait);
  std::clearerr(print_fp);
  print_on = 0;
  print_copy = Copy{};
  show_switch(kPrintColumn, print_on);
  return stopped;
}

// The way out's word on a copy that did not keep all it was given, for
// standard error.
std::string told(const char* what, const Stopped& stopped) {
  if (stopped.kept) return {};
  if (stopped.dropped == 0) return std::string("veska: ") + what + ": its last text may not have been written\n";
  return std::string("veska: ") + what + ": " + std::to_string(stopped.dropped) + " bytes not taken, dropped\n";
}

// Flushes due and failures to report. Out of line, so that the main loop's
// pass carries only capture_service's test.
[[gnu::noinline]] void service_copies() {
  if (save_on) flush_save(false);
  if (print_on) flush_print(false);
  if (save_on && save_copy.failed) {
    stop_save(Clock::duration::zero());
    message_box(kSaveFailed);
  }
  if (print_on && print_copy.failed) {
    stop_print(Clock::duration::zero());
    message_box(kPrintFailed);
  }
}

}  // namespace

// The switches go with the sink, so that the receive path calls it only
// while a copy is on.
void capture_install() { rx_set_sink(&capture_sink, save_on, print_on); }

int capture_toggle_save() {
  if (save_on) {
    if (!stop_save(kSwitchOffWait).kept) message_box(kSaveFailed);
    return 0;
  }
  FILE* stream = open_output(save_path, true);
  // Only the log writes the log, whatever a link made of the save file.
  if (stream != nullptr && same_file(stream, log_path)) {
    std::fclose(stream);
    stream = nullptr;
  }
  if (!stream) {
    message_box("Unable to Open Save File: Press any key to continue");
    return 0;
  }
  save_fp = stream;
  save_copy = Copy{};
  save_on = 1;
  show_switch(kSaveColumn, save_on);
  return 0;
}

int capture_toggle_print() {
  if (print_on) {
    if (!stop_print(kSwitchOffWait).kept) message_box(kPrintFailed);
    return 0;
  }
  if (!print_fp) {
    message_box("Unable to Open Printer: Press any key to continue");
    return 0;
  }
  std::clearerr(print_fp);
  print_copy = Copy{};
  print_on = 1;
  show_switch(kPrintColumn, print_on);
  return 0;
}

void capture_flush() {
  if (save_on) flush_save(true);
  if (print_on) flush_print(true);
}

// The main loop's every pass comes here; mostly neither copy is on, and
// then this is only the test.
void capture_service() {
  if (save_on || print_on) service_copies();
}

long capture_ms_to_flush() {
  Clock::time_point due = Clock::time_point::max();
  for (const Copy* copy : {&save_copy, &print_copy}) {
    if (!copy->text.holding() || copy->failed) continue;
    due = std::min(due, copy->text.waiting() ? copy->next_try : copy->held_since + host::scaled(kFlushAge));
  }
  if (due == Clock::time_point::max()) {
    // A failure not yet reported is due at once.
    return (save_on && save_copy.failed) || (print_on && print_copy.failed) ? 0 : -1;
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
  return left > 0 ? static_cast<long>(left) + 1 : 0;
}

std::string capture_close() {
  std::string words;
  if (save_on) words += told("save file", stop_save(host::way_out_patience(host::scaled(kExitWait))));
  if (print_on) words += told("printer", stop_print(host::way_out_patience(host::scaled(kExitWait))));
  if (print_fp) dos_fclose(print_fp);
  print_fp = nullptr;
  return words;
}
