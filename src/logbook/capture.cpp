// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "logbook/capture.h"

#include <chrono>
#include <cstdio>

#include "dos/dos.h"
#include "dos/files.h"
#include "screen/box.h"
#include "screen/panes.h"
#include "screen/video.h"
#include "station/station_data.h"

CaptureState capture_state;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFlushAge = std::chrono::seconds(1);

// The status line's SAVE and PRINT fields ("ON " covers "OFF").
constexpr int kSaveColumn = 42;
constexpr int kPrintColumn = 58;
constexpr int kStatusRow = 2;

constexpr char kSaveFailed[] = "Unable to Write Save File: Press any key to continue";
constexpr char kPrintFailed[] = "Unable to Write to Printer: Press any key to continue";

// One copy: its stream's state between the sink and the main loop.
struct Copy {
  bool failed = false;          // a write or flush failed; not yet reported
  bool holding = false;         // text written since the last flush
  Clock::time_point held_since;  // when the oldest of it was written
};

Copy save_copy, print_copy;

void show_switch(int column, int on) {
  gotoxy(column, kStatusRow);
  vid_puts(on ? "ON " : "OFF");
}

void put(Copy& copy, FILE* stream, int c) {
  if (copy.failed) return;
  if (std::fputc(c & 0xFF, stream) == EOF) {
    copy.failed = true;
    return;
  }
  if (!copy.holding) {
    copy.holding = true;
    copy.held_since = Clock::now();
  }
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
bool flush_save() { return flush_to_disk(save_fp) == 0; }
bool flush_print() { return std::fflush(print_fp) == 0; }

void flush(Copy& copy, bool (*flush_stream)(), bool now) {
  if (!copy.holding || copy.failed) return;
  if (!now && Clock::now() - copy.held_since < kFlushAge) return;
  copy.holding = false;
  if (!flush_stream()) copy.failed = true;
}

// Closes the save file; false when text it was given did not reach it.
bool stop_save() {
  bool kept = !save_copy.failed;
  if (kept && save_copy.holding) kept = flush_save();
  kept = std::fclose(save_fp) == 0 && kept;
  save_fp = nullptr;
  save_on = 0;
  save_copy = Copy{};
  show_switch(kSaveColumn, save_on);
  return kept;
}

// The printer stream stays open for the whole run; false when text it was
// given did not reach it. A later switch-on tries it again.
bool stop_print() {
  bool kept = !print_copy.failed;
  if (kept && print_copy.holding) kept = flush_print();
  std::clearerr(print_fp);
  print_on = 0;
  print_copy = Copy{};
  show_switch(kPrintColumn, print_on);
  return kept;
}

// Flushes due and failures to report. Out of line, so that the main loop's
// pass carries only capture_service's test.
[[gnu::noinline]] void service_copies() {
  if (save_on) flush(save_copy, flush_save, false);
  if (print_on) flush(print_copy, flush_print, false);
  if (save_on && save_copy.failed) {
    stop_save();
    message_box(kSaveFailed);
  }
  if (print_on && print_copy.failed) {
    stop_print();
    message_box(kPrintFailed);
  }
}

}  // namespace

// The switches go with the sink, so that the receive path calls it only
// while a copy is on.
void capture_install() { rx_set_sink(&capture_sink, save_on, print_on); }

int capture_toggle_save() {
  if (save_on) {
    if (!stop_save()) message_box(kSaveFailed);
    return 0;
  }
  FILE* stream = std::fopen(save_path, "a");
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
    if (!stop_print()) message_box(kPrintFailed);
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
  if (save_on) flush(save_copy, flush_save, true);
  if (print_on) flush(print_copy, flush_print, true);
}

// The main loop's every pass comes here; mostly neither copy is on, and
// then this is only the test.
void capture_service() {
  if (save_on || print_on) service_copies();
}

long capture_ms_to_flush() {
  Clock::time_point due = Clock::time_point::max();
  for (const Copy* copy : {&save_copy, &print_copy})
    if (copy->holding && !copy->failed && copy->held_since + kFlushAge < due) due = copy->held_since + kFlushAge;
  if (due == Clock::time_point::max()) {
    // A failure not yet reported is due at once.
    return (save_on && save_copy.failed) || (print_on && print_copy.failed) ? 0 : -1;
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
  return left > 0 ? static_cast<long>(left) + 1 : 0;
}

void capture_close(bool tell) {
  bool save_kept = true, print_kept = true;
  if (save_on) save_kept = stop_save();
  if (print_on) print_kept = stop_print();
  if (tell && !save_kept) message_box(kSaveFailed);
  if (tell && !print_kept) message_box(kPrintFailed);
  if (print_fp) dos_fclose(print_fp);
  print_fp = nullptr;
}
