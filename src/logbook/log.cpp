// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The contact log: F5 starts a contact and ends it, and a completed contact
// is appended to the log file as one 202-byte record.
//
// The log never loses or damages a record. Each record goes out in one
// write and is committed to the disk before the form closes; when the open
// or the write fails, the file is cut back to its last whole record, the
// operator is told, and "REDO/ABORT LOG ENTRY? " follows. After a failed
// write, R tries the same record again (the answers already given are
// kept); after Escape in the form, R asks the details again. The record is
// lost only when the operator aborts it.
//
// With VESKA_ADIF set, each record on disk is then appended to that file as
// an ADIF record too, in the same way. A failure there is shown once and
// the form closes: the log record is already safe. A copy that is no
// regular file (a FIFO, a device) is never waited for: what it does not
// take at once is offered again from the main loop, and one that takes
// nothing for ten seconds is told once and switched off.
#include "logbook/log.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "contact/qso_record.h"
#include "dos/files.h"
#include "export/export.h"
#include "host/events.h"
#include "host/time_scale.h"
#include "logbook/heard.h"
#include "logbook/held_output.h"
#include "pk232/mode.h"
#include "screen/box.h"
#include "screen/main_screen.h"
#include "screen/notices.h"
#include "screen/panes.h"
#include "screen/video.h"
#include "station/station_data.h"
#include "ts440/rig.h"

const char* adif_path = nullptr;
const char* adif_contest = nullptr;
std::string station_grid, station_operator;

namespace {

constexpr char kAdifFailed[] = "Unable to Write ADIF File: Press any key to continue";
// How long the way out waits for an ADIF copy to take what it holds (no
// longer than the way out's budget, host/events.h).
constexpr auto kExitWait = std::chrono::milliseconds(150);

// An ADIF copy that is no regular file, while it holds text it has not
// taken yet.
struct AdifBacklog {
  FILE* stream = nullptr;
  HeldOutput text;
  HeldOutput::Clock::time_point next_try{};
};
// How often a copy that did not take its text is offered it again.
constexpr auto kAdifRetry = std::chrono::milliseconds(50);
AdifBacklog adif_backlog;

void end_adif_backlog() {
  if (adif_backlog.stream != nullptr) std::fclose(adif_backlog.stream);
  adif_backlog.stream = nullptr;
  adif_backlog.text.clear();
}

// Hands `text` to the copy that is no regular file; false when it failed.
bool offer_adif(FILE* file, const std::string& text) {
  if (adif_backlog.stream == nullptr) {
    adif_backlog.stream = file;
  } else {
    std::fclose(file);  // the stream that holds text goes on, in order
  }
  adif_backlog.text.add(text.data(), text.size());
  if (adif_backlog.text.offer(adif_backlog.stream)) {
    if (!adif_backlog.text.holding()) end_adif_backlog();
    return true;
  }
  end_adif_backlog();
  adif_path = nullptr;  // switched off: it takes nothing
  return false;
}

constexpr long kRecordSize = sizeof(QsoRecord);

// The QSO field of the status line shows the first eight characters of the
// call sign, columns 23 to 30, so the MODE field beside it stays whole.
constexpr int kQsoCol = 23, kQsoRow = 2, kQsoWidth = 8;

// The details box, wide enough for the COMMENTS entry (to column 77).
constexpr int kFormTop = 5, kFormLeft = 11, kFormBottom = 15, kFormRight = 78;

// What the log keeps for the run besides its ADIF copy's backlog and the
// form's pass.
struct LogState {
  // Set while the end branch has stamped time_off, so that a signal
  // arriving during the form keeps the time F5 was pressed.
  bool time_off_stamped = false;
  // Set once the form has been completed; until then a signal logs the
  // contact with its details empty rather than half answered.
  bool details_given = false;
  void (*contact_listener)(const QsoRecord&) = nullptr;
  // The line of TEXT IN where the contact in progress began, or -1 (a
  // contact the packet connect opened): then the last kHeardWindow lines.
  long long contact_first_line = -1;
  // The contest serial the contact in progress has sent ("" for none), and
  // the log's contacts that count for the serial, once counted (-1 before).
  std::string contact_serial;
  long long serial_contacts = -1;
};
LogState log_state;

constexpr long long kHeardWindow = 200;

std::string trimmed_text(const char* text, size_t size) {
  return std::string(exports::trim(std::string_view(text, strnlen(text, size))));
}

Heard heard_now() {
  const long long last = rx_lines_ended();
  long long first = log_state.contact_first_line >= 0 ? log_state.contact_first_line : last - kHeardWindow;
  first = std::max({first, last - kRxHistoryLines + 1, 0LL});
  std::vector<std::string> lines;
  std::string line;
  for (long long n = first; n <= last; ++n)
    if (rx_history_line(n, line)) lines.push_back(line);
  return heard_in(lines, trimmed_text(my_call, sizeof my_call), trimmed_text(qso_rec.call, sizeof qso_rec.call));
}

constexpr long long kSerialMax = 99999;  // what the record's five bytes hold

// With a contest named, its contacts are those that sent a serial; with
// none, every contact counts.
bool counts_for_serial(const QsoRecord& record) { return adif_contest == nullptr || record_serial(record)[0] != '\0'; }

long long count_serial_contacts() {
  std::string why;  // a log that cannot be read holds no contest contact yet
  FILE* file = open_regular_file(log_path, "rb", why);
  if (file == nullptr) return 0;
  long long count = 0;
  QsoRecord record;
  while (std::fread(&record, sizeof record, 1, file) == 1)
    if (counts_for_serial(record)) ++count;
  std::fclose(file);
  return count;
}

template <size_t N>
void copy_field(char (&field)[N], const char* text) {
  size_t length = std::strlen(text);
  std::memcpy(field, text, length < N ? length : N);
}

void show_qso_field(const char* call) {
  char shown[kQsoWidth + 1];
  std::snprintf(shown, sizeof shown, "%-*.*s", kQsoWidth, kQsoWidth, call);
  gotoxy(kQsoCol, kQsoRow);
  vid_puts(shown);
}

// Reads whole keys until one is `first` or `second` (either case).
int ask_two(int first, int second) {
  for (;;) {
    int key = get_upper_key();
    if (key == first || key == second) return key;
  }
}

void stamp_start() {
  std::memset(&qso_rec, 0, sizeof qso_rec);
  copy_field(qso_rec.date, date_text);
  copy_field(qso_rec.time_on, time_text);
  copy_field(qso_rec.freq, rig_freq);
  copy_field(qso_rec.mode, current_mode_name());
}

void stamp_end() {
  std::memset(qso_rec.time_off, 0, sizeof qso_rec.time_off);
  copy_field(qso_rec.time_off, time_text);
  log_state.time_off_stamped = true;
}

void end_contact_state() {
  qso_rec.call[0] = '\0';
  log_state.contact_serial.clear();
  log_state.contact_first_line = -1;  // a packet connect's contact reads the last lines
  log_state.time_off_stamped = false;
  log_state.details_given = false;
}

// The form's answers: power, and everything from rst_sent to the end.
void clear_details() {
  std::memset(qso_rec.power, 0, sizeof qso_rec.power);
  std::memset(qso_rec.rst_sent, 0, sizeof qso_rec - offsetof(QsoRecord, rst_sent));
}

// Appends qso_rec as one record and commits it. On any failure the file is
// cut back to its last whole record and -1 returned.
int append_record() {
  long size = file_size(log_path);
  long whole = size > 0 ? size - size % kRecordSize : 0;
  if (size > whole) truncate_file(log_path, whole);  // a torn tail from elsewhere
  std::string why;  // the form says it in its own words
  FILE* file = open_regular_file(log_path, "ab", why);
  if (!file) return -1;
  std::memset(record_serial(qso_rec), 0, kSerialSize);
  std::memcpy(record_serial(qso_rec), log_state.contact_serial.data(),
              std::min<size_t>(log_state.contact_serial.size(), kSerialSize));
  bool written = std::fwrite(&qso_rec, sizeof qso_rec, 1, file) == 1;
  written = flush_to_disk(file) == 0 && written;
  written = std::fclose(file) == 0 && written;
  if (!written) truncate_file(log_path, whole);
  if (written && log_state.serial_contacts >= 0 && counts_for_serial(qso_rec)) ++log_state.serial_contacts;
  // On disk: the rest of the station hears of it (the network, worked before).
  if (written && log_state.contact_listener != nullptr) log_state.contact_listener(qso_rec);
  return written ? 0 : -1;
}

// Appends qso_rec to the ADIF copy of the log, when there is one, as one
// record (after the header when the file is new), in one write committed
// to the disk. On any failure the file is cut back to what it held and -1
// returned. The log record is on disk already: this never touches it.
int append_adif_record() {
  if (adif_path == nullptr) return 0;
  exports::Contact contact;
  std::string why;
  if (!exports::read_record(qso_rec, 0, contact, why)) return -1;  // no ADIF for it
  long size = file_size(adif_path);
  std::string text;
  if (size <= 0) text = exports::adif_header(exports::utc_timestamp(std::time(nullptr)));
  text += adif_copy_record(contact);
  bool no_reader = false;
  FILE* file = open_output(adif_path, true, &no_reader);
  if (no_reader) adif_path = nullptr;  // a FIFO nobody reads takes nothing: switched off
  if (!file) return -1;
  // Only the log writes the log, whatever a link made of the copy's name.
  if (same_file(file, log_path)) {
    std::fclose(file);
    return -1;
  }
  if (!is_regular_file(file)) return offer_adif(file, text) ? 0 : -1;
  bool written = std::fwrite(text.data(), text.size(), 1, file) == 1;
  written = flush_to_disk(file) == 0 && written;
  written = std::fclose(file) == 0 && written;
  if (!written) truncate_file(adif_path, size > 0 ? size : 0);
  return written ? 0 : -1;
}

// The call sign is read aside and becomes the contact only once it has
// been entered, so a signal during the entry finds no contact.
void start_contact() {
  stamp_start();
  vid_puts("CALL SIGN: ");
  char call[sizeof qso_rec.call] = {};
  if (get_field(call, 15, 0) > 0) copy_field(qso_rec.call, call);
  log_state.contact_first_line = rx_lines_ended();
  show_qso_field(qso_rec.call);
  box_close();
}

// The record is on disk: the screen says so for a moment, the call first.
void show_logged() {
  std::string call(qso_rec.call, strnlen(qso_rec.call, sizeof qso_rec.call));
  while (!call.empty() && call.back() == ' ') call.pop_back();
  while (!call.empty() && call.front() == ' ') call.erase(0, 1);
  flash_notice((call + " LOGGED").c_str());
}

// The details form until the record is on disk or the operator aborts it.
void complete_contact() {
  box_open(kFormTop, kFormLeft, kFormBottom, kFormRight);
  bool ask = true;
  for (;;) {
    if (ask && log_details() == -1) {
      gotoxy(13, 14);
      vid_puts("REDO/ABORT LOG ENTRY? ");
      if (ask_two('R', 'A') == 'A') break;
      continue;
    }
    log_state.details_given = true;
    if (append_record() == 0) {
      if (append_adif_record() != 0) {
        gotoxy(13, 13);
        vid_puts(kAdifFailed);
        get_key();
      }
      show_logged();
      break;
    }
    gotoxy(13, 13);
    vid_puts("Unable to Write Log File: Press any key to continue");
    get_key();
    gotoxy(13, 14);
    vid_puts("REDO/ABORT LOG ENTRY? ");
    if (ask_two('R', 'A') == 'A') break;
    ask = false;  // R: the same record again
  }
  box_close();
}

}  // namespace

std::string adif_copy_record(const exports::Contact& contact) {
  return exports::adif_record(contact, exports::station_call(my_call), adif_contest != nullptr ? adif_contest : "",
                              station_grid, station_operator);
}

void set_contact_listener(void (*listener)(const QsoRecord& record)) { log_state.contact_listener = listener; }

std::string contact_name() {
  const std::string name = trimmed_text(qso_rec.name, sizeof qso_rec.name);
  return name.empty() && qso_in_progress() ? heard_now().name : name;
}

const char* usual_report() {
  const std::string_view mode = exports::trim(current_mode_name());
  if (mode == "PACKET") return "";
  for (const char* voice : {"LSB", "USB", "FM", "AM", "VOICE"})
    if (mode == voice) return "59";
  return "599";
}

std::string report_to_send() {
  const std::string_view sent(qso_rec.rst_sent, strnlen(qso_rec.rst_sent, sizeof qso_rec.rst_sent));
  return sent.empty() ? usual_report() : std::string(sent);
}

std::string contest_serial() {
  if (!log_state.contact_serial.empty()) return log_state.contact_serial;
  if (log_state.serial_contacts < 0) log_state.serial_contacts = count_serial_contacts();
  char text[16];
  std::snprintf(text, sizeof text, "%03lld", std::min(log_state.serial_contacts + 1, kSerialMax));
  log_state.contact_serial = text;
  return log_state.contact_serial;
}

const char* current_mode_name() {
  bool rig_names_it = rig_mode > 0 && rig_mode < 6;
  return rig_names_it ? ts440_mode_names[rig_mode] : pk232_mode_names[pk232_mode];
}

void log_service() {
  if (adif_backlog.stream == nullptr) return;
  const auto now = HeldOutput::Clock::now();
  if (now < adif_backlog.next_try) return;
  adif_backlog.next_try = now + host::scaled(kAdifRetry);
  if (adif_backlog.text.offer(adif_backlog.stream)) {
    if (!adif_backlog.text.holding()) end_adif_backlog();
    return;
  }
  end_adif_backlog();
  adif_path = nullptr;
  message_box(kAdifFailed);
}

long log_ms_to_service() {
  if (adif_backlog.stream == nullptr) return -1;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(adif_backlog.next_try - HeldOutput::Clock::now());
  return left.count() > 0 ? static_cast<long>(left.count()) + 1 : 0;
}

std::string log_close() {
  if (adif_backlog.stream == nullptr) return {};
  const bool kept = adif_backlog.text.drain(adif_backlog.stream, host::way_out_patience(host::scaled(kExitWait)));
  const size_t dropped = adif_backlog.text.size();
  end_adif_backlog();
  if (kept) return {};
  return "veska: ADIF copy: " + std::to_string(dropped) + " bytes not taken, dropped\n";
}

int log_contact() {
  box_open(5, 11, 7, 41);
  gotoxy(13, 6);
  if (!qso_in_progress()) {
    start_contact();
    return 0;
  }
  stamp_end();
  vid_puts("END/ABORT QSO? ");
  int answer = ask_two('E', 'A');
  box_close();
  if (answer == 'E') complete_contact();
  end_contact_state();
  show_qso_field("");
  return 0;
}

namespace {

// The details form's questions, in the order asked.
struct Question {
  int col, row;
  const char* prompt;
  char* field;
  int max;
  bool heard;  // filled by the form's F5 from what was received
  bool report;  // offered the mode's usual report
};
constexpr int kQuestions = 7;
const Question kForm[kQuestions] = {
    {13, 6, "NAME: ", qso_rec.name, 20, true, false},
    {13, 7, "QTH: ", qso_rec.qth, 30, true, false},
    {13, 8, "POWER: ", qso_rec.power, 4, false, false},
    {13, 9, "RST Sent: ", qso_rec.rst_sent, 3, false, true},
    {31, 9, "RST Received: ", qso_rec.rst_rcvd, 3, true, true},
    {13, 10, "COMMENTS: ", qso_rec.comments, 55, false, false},
    {13, 11, "CONTEST: ", qso_rec.contest, 20, false, false},
};
constexpr int kFillKey = 256 + 63;  // F5, as get_key gives it

// One pass of the form: which answers the operator typed, which question
// is open, and the fields as they then stand.
struct FormPass {
  bool typed[kQuestions] = {};
  int asking = 0;
};
FormPass form_pass;

const std::string& heard_value(const Heard& heard, const Question& q) {
  return q.field == qso_rec.name ? heard.name : q.field == qso_rec.qth ? heard.qth : heard.rst;
}

void set_field(const Question& q, const std::string& text) {
  std::memset(q.field, 0, static_cast<size_t>(q.max));
  std::memcpy(q.field, text.data(), std::min(text.size(), static_cast<size_t>(q.max)));
}

// F5 in the form: NAME, QTH and RST Received from what the other station
// sent, wherever the operator typed nothing; the field being asked is
// shown anew by the line input, those already answered here.
void fill_from_heard(int key, char* buf, int max, bool typed) {
  if (key != kFillKey) return;
  const Heard heard = heard_now();
  for (int k = 0; k < kQuestions; ++k) {
    const Question& q = kForm[k];
    const bool open = k == form_pass.asking;
    if (!q.heard || (open ? typed : form_pass.typed[k])) continue;
    const std::string& value = heard_value(heard, q);
    if (value.empty()) continue;
    if (open) {
      std::memset(buf, 0, static_cast<size_t>(max));  // the field's NULs stay after the text
      value.copy(buf, static_cast<size_t>(max));
      continue;
    }
    set_field(q, value);
    if (k < form_pass.asking) {  // answered already: shown where it was typed
      gotoxy(q.col + static_cast<int>(std::strlen(q.prompt)), q.row);
      char shown[64];
      std::snprintf(shown, sizeof shown, "%-*.*s", q.max, q.max, q.field);
      vid_puts(shown);
    }
  }
  const Question& open_q = kForm[form_pass.asking];
  gotoxy(open_q.col + static_cast<int>(std::strlen(open_q.prompt)), open_q.row);
}

}  // namespace

int log_details() {
  vid_scroll(0, box_top, box_left, box_bottom - 2, box_right - 2);
  gotoxy(13, 12);
  vid_puts("F5: NAME, QTH AND RST RECEIVED FROM TEXT IN");
  form_pass = {};
  // Each pass asks afresh: nothing is offered but the mode's report.
  for (const Question& q : kForm) set_field(q, q.report ? usual_report() : "");
  for (int k = 0; k < kQuestions; ++k) {
    const Question& q = kForm[k];
    form_pass.asking = k;
    gotoxy(q.col, q.row);
    vid_puts(q.prompt);
    if (edit_field(q.field, q.max, form_pass.typed[k], fill_from_heard) == -1) return -1;
  }
  return 0;
}

void log_contact_on_signal() {
  if (!qso_in_progress()) return;
  if (!log_state.time_off_stamped) {
    update_clock(0);
    stamp_end();
  }
  if (!log_state.details_given) clear_details();
  if (append_record() == 0) append_adif_record();
  end_contact_state();
}
