// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The log file read back and written out for other logging programs: ADIF
// 3.1 (.adi), Cabrillo 3.0, CSV (RFC 4180) and an aligned listing. Plain
// code over bytes and strings, shared by veska-log and the live ADIF mirror.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "contact/qso_record.h"

namespace exports {

// A calendar date.
struct Date {
  int year = 0, month = 0, day = 0;
  Date next_day() const;
  std::string iso() const;  // 2026-12-20
  std::string compact() const;  // 20261220
};

// One contact read back from a log record. The texts are the record's
// fields taken up to their first NUL (never past their width), with the
// spaces around them trimmed.
struct Contact {
  int number = 0;  // 1 for the first record of the file
  std::string freq, mode, power, date, time_on, time_off, call, rst_sent, rst_rcvd, name, qth, comments, contest;
  std::string serial;  // the contest serial sent, "" for none
  Date on_date;  // from `date`, the two-digit year by the %y rule
  int on_minutes = 0;  // time_on as minutes past midnight UTC
  int off_minutes = 0;  // time_off likewise
  long long freq_hz = 0;  // 0 when `freq` is empty
  Date off_date() const;  // the next day when time_off is earlier than time_on
};

// The two-digit year of the record as a year, by the POSIX strptime %y
// rule: 69 to 99 are 1969 to 1999, 00 to 68 are 2000 to 2068.
int full_year(int two_digits);

// One record read back into `contact`, or false and `why` the record
// cannot be exported (an unreadable date, time or frequency, or a byte in a
// field that is not printable ASCII).
bool read_record(const QsoRecord& record, int number, Contact& contact, std::string& why);

// A log file read back as it is read, any number of bytes at a time, in
// memory that does not grow with the file: each good record is handed on
// as a contact as soon as it is whole, and what is left out is told in one
// message for each run of records that cannot be read (a record alone has
// the reason, a run its first record's) and one for a torn tail.
class LogStream {
 public:
  struct Sink {
    virtual ~Sink() = default;
    virtual void contact(Contact&& contact) = 0;
    virtual void problem(const std::string& message) = 0;
  };
  explicit LogStream(Sink& sink) : sink_(sink) {}
  void feed(std::string_view bytes);
  // The end of the file.
  void finish();
  // Records left out so far: those that cannot be read, and a torn one at
  // the end.
  long long left_out() const { return left_out_; }

 private:
  void take_record(const QsoRecord& record);
  void end_run();

  Sink& sink_;
  std::string partial_;  // the start of a record the last bytes cut off
  long long records_ = 0;  // whole records read
  long long run_first_ = 0;  // the first record of a run that cannot be read, or 0
  long long run_last_ = 0;
  std::string run_why_;
  long long left_out_ = 0;
};

// How a stored mode name is named in ADIF and in Cabrillo. An empty ADIF
// mode means ADIF has none for it; an empty Cabrillo mode likewise.
struct ModeNames {
  const char* stored;
  const char* adif_mode;
  const char* adif_submode;
  const char* cabrillo;
};
// Every mode name the program can store, in the order of the mode table.
const std::vector<ModeNames>& mode_table();
// The row for a stored mode name (spaces trimmed), or nullptr.
const ModeNames* find_mode(std::string_view stored);

// The ADIF band of a frequency, or "" when it lies in no band.
const char* adif_band(long long hz);
// The same as an index into adif_bands(), or -1.
int adif_band_index(long long hz);
// ADIF's bands the log can hold ("2190m" ... "4m"), lowest first.
const std::vector<std::string_view>& adif_bands();

// What worked-before needs of a record, read without copying: the call's
// field as written (up to its NUL), the date, the minute it began, the
// frequency (0 when the field is empty) and the mode's field. False when
// the call is empty or the date, time on or frequency cannot be read.
struct RecordKey {
  std::string_view call, mode;
  Date date;
  int minute = 0;
  long long freq_hz = 0;
};
bool read_record_key(const QsoRecord& record, RecordKey& key);

// The number in a POWER text ("100", "100W", "5 W", "1KW"), in watts, or
// "" when the text holds none.
std::string power_watts(std::string_view power);

// `text` without the spaces around it.
std::string_view trim(std::string_view text);
// A record's kilohertz ("14250.000", "7040", "1296000.00") in hertz; false
// for anything else.
bool parse_khz(std::string_view text, long long& hz);

// The own call as exported: spaces around it trimmed, in upper case.
std::string station_call(std::string_view text);
// `when` as ADIF's CREATED_TIMESTAMP wants it: "YYYYMMDD HHMMSS", UTC.
std::string utc_timestamp(std::time_t when);

// ADIF: the header (created at `timestamp`, "YYYYMMDD HHMMSS" UTC) and one
// record of one line. The log's CONTEST field is the exchange received
// (SRX_STRING), the serial sent is STX; `contest_id` names the contest itself (CONTEST_ID) for
// every record, or none when empty. `station_call` may be empty.
std::string adif_header(std::string_view timestamp);
// `my_grid` (MY_GRIDSQUARE) and `operator_call` (OPERATOR) are the
// station's locator and its operator, each left out when empty.
std::string adif_record(const Contact& contact, std::string_view station_call, std::string_view contest_id = {},
                        std::string_view my_grid = {}, std::string_view operator_call = {});

// Why `grid` is no Maidenhead locator of 4 or 6 characters (a field of two
// letters A to R, a square of two digits, a subsquare of two letters A to
// X), or "". Case does not matter.
std::string grid_problem(std::string_view grid);
// Why `call` cannot be the operator's call (letters, digits and '/', at
// most 20), or "".
std::string operator_problem(std::string_view call);

// Cabrillo: the header, one QSO: line, the end. The header holds the
// operator's `lines` ("TAG: VALUE", in their order) after CREATED-BY,
// CALLSIGN and CONTEST; with none given, the blank tags of the Cabrillo
// 3.0 template stand there for the operator to fill in. A contact that
// cannot go into a Cabrillo log (no frequency, a mode Cabrillo has no name
// for) makes cabrillo_qso return false and `why` say so; a call or an
// exchange wider than its column widens its QSO: line. The station's `grid`
// (GRID-LOCATOR) and `operator_call` (OPERATORS) stand in the header where
// given and where the operator's lines do not name those tags.
std::string cabrillo_header(std::string_view own_call, std::string_view contest,
                            const std::vector<std::string>& lines = {}, std::string_view grid = {},
                            std::string_view operator_call = {});
// Whether `line` can be a header line given by the operator; `why` not.
bool check_cabrillo_header(std::string_view line, std::string& why);
// The sent exchange is `sent_exchange`, or the contact's serial where it is
// empty.
bool cabrillo_qso(const Contact& contact, std::string_view own_call, std::string_view sent_exchange, std::string& qso,
                  std::string& why);
std::string cabrillo_footer();

// CSV: the header row and one row per contact, each ended by CR LF.
std::string csv_header();
std::string csv_row(const Contact& contact);

// The listing, a contact at a time, for a log too large to hold: every
// contact measured first, then a header line, one aligned line per contact
// and the count.
class ListTable {
 public:
  ListTable();
  void measure(const Contact& contact);
  std::string header() const;
  std::string line(const Contact& contact) const;
  std::string footer() const;

 private:
  static constexpr size_t kColumns = 13;
  std::string line_of(const std::string (&cells)[kColumns]) const;
  size_t widths_[kColumns] = {};
  long long count_ = 0;
};

}  // namespace exports
