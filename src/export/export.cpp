// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Log records read back and written as ADIF, Cabrillo, CSV and a listing.
#include "export/export.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

namespace exports {

namespace {

// Turns fixed-size log records into Contact values and writes those as ADIF, Cabrillo, CSV or a
// table. LogStream::feed cuts chunks of any length into records of this size, read_record checks
// and converts each, and the sink gets contacts and problem messages in log order. The writers
// rely on the dates, minutes and hertz that read_record has parsed. LogStream needs finish after
// the last feed, and ListTable needs measure for each contact before header or line.
constexpr size_t kRecordSize = sizeof(QsoRecord);

// What the program stores in the mode field, and how each name is named by
// ADIF 3.1 (MODE and SUBMODE enumerations) and Cabrillo 3.0. The one place
// these names are decided; README and veska-log(1) show the same table.
// VOICE is what is stored when the transceiver was in FSK (or had not
// reported) while the controller was in a voice mode: the record does not
// say which voice mode, so ADIF gets none and Cabrillo gets phone.
const std::vector<ModeNames> kModes = {
    {"LSB", "SSB", "LSB", "PH"}, {"USB", "SSB", "USB", "PH"},  {"CW", "CW", "", "CW"},
    {"MORSE", "CW", "", "CW"},   {"FM", "FM", "", "FM"},       {"AM", "AM", "", "PH"},
    {"VOICE", "", "", "PH"},     {"BAUDOT", "RTTY", "", "RY"}, {"ASCII", "RTTY", "ASCI", "RY"},
    {"AMTOR", "TOR", "", "DG"},  {"ARQ", "TOR", "", "DG"},     {"FEC", "TOR", "AMTORFEC", "DG"},
    {"ALIST", "TOR", "", "DG"},  {"PACKET", "PKT", "", "DG"},
};

// ADIF's band enumeration, edges included, up to the highest frequency the
// record can hold (five kilohertz digits: below 100 MHz).
struct Band {
  // Both edges belong to the band, so neighbours must not share one: 6m ends at 54000000 and 5m
  // begins at 54000001.
  long long low_hz, high_hz;
  const char* name;
};
// A row's position is the index that adif_band_index returns and the place of its name in
// adif_bands, so both follow this order.
constexpr Band kBands[] = {
    {135700, 137800, "2190m"},   {472000, 479000, "630m"},    {501000, 504000, "560m"},    {1800000, 2000000, "160m"},
    {3500000, 4000000, "80m"},   {5060000, 5450000, "60m"},   {7000000, 7300000, "40m"},   {10100000, 10150000, "30m"},
    {14000000, 14350000, "20m"}, {18068000, 18168000, "17m"}, {21000000, 21450000, "15m"}, {24890000, 24990000, "12m"},
    {28000000, 29700000, "10m"}, {40000000, 45000000, "8m"},  {50000000, 54000000, "6m"},  {54000001, 69900000, "5m"},
    {70000000, 71000000, "4m"},
};

// The header tags of the Cabrillo 3.0 template that the operator fills in
// (CALLSIGN, CONTEST and CREATED-BY are written from the log and the
// command line), in the template's order.
const char* const kCabrilloTemplateTags[] = {
    "LOCATION",
    "CLUB",
    "CATEGORY-OPERATOR",
    "CATEGORY-ASSISTED",
    "CATEGORY-BAND",
    "CATEGORY-MODE",
    "CATEGORY-POWER",
    "CATEGORY-STATION",
    "CATEGORY-TRANSMITTER",
    "CLAIMED-SCORE",
    "OPERATORS",
    "NAME",
    "ADDRESS",
    "ADDRESS-CITY",
    "ADDRESS-STATE-PROVINCE",
    "ADDRESS-POSTALCODE",
    "ADDRESS-COUNTRY",
    "EMAIL",
};

// Matched exactly by parse_date, so "Jun" is not a month.
const char* const kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Empty text is refused too, so a blank part never reaches to_int as the number 0.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!is_digit(c)) return false;
  return true;
}

// Expects digits only and has no overflow check; the callers pass at most two characters already
// tested by all_digits.
int to_int(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, as it indexes the table. February has 29 days in 2000 but 28 in 1900.
int days_in(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : days[month - 1];
}

// "27 JUN 87" or " 7 JUN 87" (already trimmed: "7 JUN 87").
bool parse_date(std::string_view text, Date& date) {
  // The text must come trimmed: a leading space would make the day empty and fail the digit test
  // below.
  size_t first = text.find(' ');
  if (first == std::string_view::npos) return false;
  std::string_view day = text.substr(0, first);
  // Trimming each remainder lets more than one space stand between the parts.
  std::string_view rest = trim(text.substr(first));
  size_t second = rest.find(' ');
  if (second == std::string_view::npos) return false;
  std::string_view month = rest.substr(0, second);
  std::string_view year = trim(rest.substr(second));
  if (day.size() > 2 || !all_digits(day) || year.size() != 2 || !all_digits(year)) return false;
  date.month = 0;
  for (int m = 0; m < 12; ++m)
    if (month == kMonths[m]) date.month = m + 1;
  if (date.month == 0) return false;
  // The year is settled before the day is tested, since the length of February depends on it: "29
  // FEB 88" passes and "29 FEB 87" does not. On failure `date` may be partly filled.
  date.year = full_year(to_int(year));
  date.day = to_int(day);
  return date.day >= 1 && date.day <= days_in(date.year, date.month);
}

// "12:03Z" (the Z may be missing) as minutes past midnight.
bool parse_time(std::string_view text, int& minutes) {
  if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
  // The exact length and the colon's place fix where the digits lie, so "9:05" is refused while
  // "09:05" is read.
  if (text.size() != 5 || text[2] != ':') return false;
  std::string_view hours = text.substr(0, 2), mins = text.substr(3, 2);
  if (!all_digits(hours) || !all_digits(mins)) return false;
  int h = to_int(hours), m = to_int(mins);
  if (h > 23 || m > 59) return false;
  // "12:03Z" gives 12 * 60 + 3 = 723. The result is written only on success, and 23:59 (1439) is
  // the highest.
  minutes = h * 60 + m;
  return true;
}

// The record's fields in order: where each lies and where its text goes.
struct FieldRef {
  const char* label;
  // A pointer to member, so that one loop in read_record can fill every field of the Contact.
  std::string Contact::*text;
  size_t offset, width;
};
// Offset and width come from the same record member, so a resized field is followed by itself.
// Contact must have a string member of the same name.
#define VESKA_FIELD(label, name) \
  FieldRef { label, &Contact::name, offsetof(QsoRecord, name), sizeof(QsoRecord::name) }
// read_record goes through the fields in this order and stops at the first unprintable byte, so
// the order decides which field a message names.
const FieldRef kFields[] = {
    VESKA_FIELD("FREQ", freq),
    VESKA_FIELD("MODE", mode),
    VESKA_FIELD("POWER", power),
    VESKA_FIELD("DATE", date),
    VESKA_FIELD("TIME ON", time_on),
    VESKA_FIELD("TIME OFF", time_off),
    VESKA_FIELD("CALL", call),
    VESKA_FIELD("RST SENT", rst_sent),
    VESKA_FIELD("RST RCVD", rst_rcvd),
    VESKA_FIELD("NAME", name),
    VESKA_FIELD("QTH", qth),
    VESKA_FIELD("COMMENTS", comments),
    // The contest field's text is what the form takes; its tail holds the
    // serial sent.
    {"CONTEST", &Contact::contest, offsetof(QsoRecord, contest), kContestTyped},
    {"SERIAL", &Contact::serial, offsetof(QsoRecord, contest) + kContestTyped, kSerialSize},
};
#undef VESKA_FIELD

// A field's text: up to its first NUL, never past its width.
std::string_view field_text(const QsoRecord& record, const FieldRef& field) {
  // The view points into the record and is good only while the record lives.
  const char* start = reinterpret_cast<const char*>(&record) + field.offset;
  // A field filled to its full width has no NUL, so the search is bounded by the width.
  return std::string_view(start, strnlen(start, field.width));
}

// A serial's digits as ADIF's STX number ("001" is 1), or "" for none.
std::string serial_number(std::string_view serial) {
  if (serial.empty() || serial.find_first_not_of("0123456789") != std::string_view::npos) return "";
  const size_t first = serial.find_first_not_of('0');
  // All zeros would leave nothing after stripping, so "000" gives "0" and not the empty text that
  // means no serial.
  return first == std::string_view::npos ? "0" : std::string(serial.substr(first));
}

// For messages only: quotes inside the text are not doubled as csv_cell does.
std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// 723 minutes gives "1203", and 5 gives "0005".
std::string hhmm(int minutes) {
  char text[24];
  std::snprintf(text, sizeof text, "%02d%02d", minutes / 60, minutes % 60);
  return text;
}

std::string hh_colon_mm(int minutes) {
  char text[24];
  std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60, minutes % 60);
  return text;
}

std::string mhz(long long hz) {
  char text[32];
  // The remainder is padded to six digits: 14074000 Hz leaves 74000, which must be written as
  // 14.074000 and not 14.74000.
  std::snprintf(text, sizeof text, "%lld.%06lld", hz / 1000000, hz % 1000000);
  return text;
}

// <NAME:length>data, the length in bytes; nothing for an empty field.
void adif_field(std::string& out, std::string_view name, std::string_view data) {
  // Callers can pass each field without testing it, as an empty one leaves no trace in the output.
  if (data.empty()) return;
  out += '<';
  out += name;
  out += ':';
  out += std::to_string(data.size());
  out += '>';
  out += data;
  // The space separates fields and is not part of the counted length: "N0CALL" as CALL has length
  // 6. adif_header turns this last character into a line feed.
  out += ' ';
}

std::string csv_cell(std::string_view text) {
  // Only a comma, a quote or a line break makes quoting necessary; other text goes out unchanged.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string cell = "\"";
  for (char c : text) {
    // A quote inside a quoted cell is written twice, so that a reader does not take it for the end
    // of the cell.
    if (c == '"') cell += '"';
    cell += c;
  }
  return cell + "\"";
}

}  // namespace

// Removes spaces only, not tabs or NULs, and returns a view of the caller's bytes.
std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Kilohertz with up to three decimals ("14250.000", "7040") in hertz. A rig
// of a gigahertz or more fills the record's field with fewer decimals
// ("1296000.00").
bool parse_khz(std::string_view text, long long& hz) {
  size_t point = text.find('.');
  // Without a point, `point` is npos and substr takes the whole text.
  std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
  // Eight whole digits and three decimals make at most eleven digits, well within a long long. The
  // whole part is required: ".5" is refused, while "7040." passes with an empty fraction.
  if (!all_digits(whole) || whole.size() > 8 || fraction.size() > 3) return false;
  if (!fraction.empty() && !all_digits(fraction)) return false;
  hz = 0;
  for (char c : whole) hz = hz * 10 + (c - '0');
  // Missing decimals count as zeros, so the result is always in hertz: "7040.5" becomes 7040 and
  // then the digits 5, 0, 0, which is 7040500.
  for (size_t i = 0; i < 3; ++i) hz = hz * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  return true;
}

Date Date::next_day() const {
  Date next = *this;
  // The month length is taken from this date, not from the copy being changed. 31 December 1987
  // goes to day 32, then month 13, and ends as 1 January 1988.
  if (++next.day > days_in(year, month)) {
    next.day = 1;
    if (++next.month > 12) {
      next.month = 1;
      ++next.year;
    }
  }
  return next;
}

std::string Date::iso() const {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

std::string Date::compact() const {
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  return text;
}

// The record has one date, so an earlier time off means that midnight was passed: on at 23:50
// (1430) and off at 00:10 (10) gives the next day. Equal times stay on the same day, and a contact
// of 24 hours or more cannot be told from a shorter one.
Date Contact::off_date() const { return off_minutes < on_minutes ? on_date.next_day() : on_date; }

// 69 to 99 become 1969 to 1999, and 00 to 68 become 2000 to 2068.
int full_year(int two_digits) { return two_digits >= 69 ? 1900 + two_digits : 2000 + two_digits; }

bool read_record(const QsoRecord& record, int number, Contact& contact, std::string& why) {
  // Clears what an earlier record left in a reused Contact. After a failure it may be partly
  // filled, so only a true result makes it usable.
  contact = Contact{};
  contact.number = number;
  for (const FieldRef& field : kFields) {
    std::string_view text = field_text(record, field);
    for (char c : text) {
      // char may be signed, and a byte above 0x7F would then compare as negative and print wrongly
      // in the message.
      auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte > 0x7E) {
        char told[64];
        std::snprintf(told, sizeof told, "byte 0x%02X in %s is not printable", byte, field.label);
        // The comma expression stores the reason first and then returns false; the returns below
        // use the same form.
        return why = told, false;
      }
    }
    contact.*field.text = std::string(trim(text));
  }
  if (!parse_date(contact.date, contact.on_date)) return why = "unreadable date " + quoted(contact.date), false;
  if (!parse_time(contact.time_on, contact.on_minutes))
    return why = "unreadable time on " + quoted(contact.time_on), false;
  if (!parse_time(contact.time_off, contact.off_minutes))
    return why = "unreadable time off " + quoted(contact.time_off), false;
  // An empty frequency is no error: parse_khz is skipped, and the writers treat 0 Hz as no
  // frequency.
  if (!contact.freq.empty() && !parse_khz(contact.freq, contact.freq_hz))
    return why = "unreadable frequency " + quoted(contact.freq), false;
  return true;
}

void LogStream::feed(std::string_view bytes) {
  if (!partial_.empty()) {
    // Takes no more than the kept piece lacks. If two thirds of a record are held, the next third
    // completes it and the rest of the chunk goes to the loop below.
    const size_t wanted = std::min(kRecordSize - partial_.size(), bytes.size());
    partial_.append(bytes.substr(0, wanted));
    bytes.remove_prefix(wanted);
    // The chunk was too short to complete the record and has been used up, so there is nothing
    // more to do until the next feed.
    if (partial_.size() < kRecordSize) return;
    QsoRecord record;
    std::memcpy(&record, partial_.data(), kRecordSize);
    partial_.clear();
    take_record(record);
  }
  while (bytes.size() >= kRecordSize) {
    QsoRecord record;
    // Copied, since a record may begin at any byte of the chunk and need not be aligned for a
    // QsoRecord.
    std::memcpy(&record, bytes.data(), kRecordSize);
    bytes.remove_prefix(kRecordSize);
    take_record(record);
  }
  // Keeps the tail, always shorter than a record. With no tail this leaves partial_ empty, which
  // the test at the top depends on.
  partial_.assign(bytes);
}

void LogStream::take_record(const QsoRecord& record) {
  // Unreadable records are counted as well, so that a number always gives the record's place in
  // the log.
  const long long number = ++records_;
  Contact contact;
  std::string why;
  if (read_record(record, static_cast<int>(number), contact, why)) {
    // A run of bad records is reported before the good contact that ends it, which keeps the
    // sink's calls in log order.
    end_run();
    sink_.contact(std::move(contact));
    return;
  }
  ++left_out_;
  // 0 means that no run is open. Only the first record's reason is kept; later ones just move
  // run_last_, so a long damaged stretch gives one message.
  if (run_first_ == 0) {
    run_first_ = number;
    run_why_ = std::move(why);
  }
  run_last_ = number;
}

void LogStream::end_run() {
  if (run_first_ == 0) return;
  // Records are numbered from 1 but bytes from 0: record 3 begins after two whole records.
  const long long first_byte = (run_first_ - 1) * static_cast<long long>(kRecordSize);
  if (run_first_ == run_last_) {
    sink_.problem("record " + std::to_string(run_first_) + " (byte " + std::to_string(first_byte) + "): " + run_why_ +
                  "; left out");
  } else {
    // The last byte belongs to the run, hence the - 1: for a run ending at record 5, it is the
    // byte just before record 6.
    const long long last_byte = run_last_ * static_cast<long long>(kRecordSize) - 1;
    sink_.problem("records " + std::to_string(run_first_) + " to " + std::to_string(run_last_) + " (bytes " +
                  std::to_string(first_byte) + " to " + std::to_string(last_byte) +
                  "): " + std::to_string(run_last_ - run_first_ + 1) +
                  " records that cannot be read, the first: " + run_why_ + "; left out");
  }
  // Closes the run, so that another call does not report it again.
  run_first_ = run_last_ = 0;
  run_why_.clear();
}

void LogStream::finish() {
  // A run that reaches the end of the log has no good contact after it to report it, so it is
  // closed here, before the torn tail that follows it.
  end_run();
  if (!partial_.empty()) {
    // The tail counts as left out but not in records_, which holds whole records only; records_
    // times the record size is therefore the byte where the tail begins.
    ++left_out_;
    sink_.problem("torn record at byte " + std::to_string(records_ * static_cast<long long>(kRecordSize)) + ": " +
                  std::to_string(partial_.size()) + " bytes after the last whole record; left out");
  }
  partial_.clear();
}

const std::vector<ModeNames>& mode_table() { return kModes; }

// The comparison is exact, capitals included. nullptr means that the name is not in the table, and
// callers must test for it.
const ModeNames* find_mode(std::string_view stored) {
  stored = trim(stored);
  for (const ModeNames& row : kModes)
    if (stored == row.stored) return &row;
  return nullptr;
}

int adif_band_index(long long hz) {
  for (size_t i = 0; i < std::size(kBands); ++i)
    if (hz >= kBands[i].low_hz && hz <= kBands[i].high_hz) return static_cast<int>(i);
  // Reached for 0 Hz and for any frequency between or beyond the bands.
  return -1;
}

// Gives "" outside the bands, which adif_field then leaves out.
const char* adif_band(long long hz) {
  const int index = adif_band_index(hz);
  return index < 0 ? "" : kBands[index].name;
}

const std::vector<std::string_view>& adif_bands() {
  // Built on the first call and kept, so the returned reference stays valid.
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> all;
    for (const Band& band : kBands) all.emplace_back(band.name);
    return all;
  }();
  return names;
}

// A shorter reading than read_record: it takes just the fields of the key, gives no reason on
// failure and does not look for unprintable bytes or read the time off. A false result may leave
// the key partly filled.
bool read_record_key(const QsoRecord& record, RecordKey& key) {
  key.call = trim(std::string_view(record.call, strnlen(record.call, sizeof record.call)));
  if (key.call.empty()) return false;
  key.mode = trim(std::string_view(record.mode, strnlen(record.mode, sizeof record.mode)));
  const std::string_view freq = trim(std::string_view(record.freq, strnlen(record.freq, sizeof record.freq)));
  // An empty frequency skips parse_khz, so without this a reused key would keep the frequency of
  // the record before.
  key.freq_hz = 0;
  if (!freq.empty() && !parse_khz(freq, key.freq_hz)) return false;
  return parse_date(trim(std::string_view(record.date, strnlen(record.date, sizeof record.date))), key.date) &&
         parse_time(trim(std::string_view(record.time_on, strnlen(record.time_on, sizeof record.time_on))), key.minute);
}

std::string power_watts(std::string_view power) {
  size_t start = 0;
  while (start < power.size() && !is_digit(power[start])) ++start;
  // Text without a digit has no power to give, and the empty result leaves TX_PWR out.
  if (start == power.size()) return "";
  size_t end = start;
  while (end < power.size() && is_digit(power[end])) ++end;
  if (end < power.size() && power[end] == '.') {
    ++end;
    while (end < power.size() && is_digit(power[end])) ++end;
  }
  // The digits are copied into a string because strtod needs a NUL at the end, which a view does
  // not promise.
  double watts = std::strtod(std::string(power.substr(start, end - start)).c_str(), nullptr);
  std::string_view rest = trim(power.substr(end));
  // The first character after the number decides, with spaces skipped: "1.5 KW" gives 1500, while
  // "100W" stays 100. Only a capital K counts.
  if (!rest.empty() && rest.front() == 'K') watts *= 1000;  // 1KW, 1.5K
  char text[32];
  // %g drops trailing zeros, so whole watts are written as "1500" without a decimal point.
  std::snprintf(text, sizeof text, "%.10g", watts);
  return text;
}

// Only a to z are changed: " n0call/p " becomes "N0CALL/P". Start-up uses it for the grid as well,
// so "jo62qm" is kept as "JO62QM".
std::string station_call(std::string_view text) {
  std::string call(trim(text));
  for (char& c : call)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return call;
}

std::string utc_timestamp(std::time_t when) {
  const std::tm* utc = std::gmtime(&when);
  // gmtime returns null when the year cannot be represented; the empty text then leaves the time
  // stamp out of the ADIF header.
  if (utc == nullptr) return "";
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d %H%M%S", utc);
  return text;
}

std::string adif_header(std::string_view timestamp) {
  // Text before the first field, so that no reader takes it for a record.
  std::string out = "VESKA contact log\n";
  const std::string_view fields[][2] = {
      {"ADIF_VER", "3.1.4"},
      {"PROGRAMID", "VESKA"},
      {"PROGRAMVERSION", VESKA_VERSION},
      {"CREATED_TIMESTAMP", timestamp},
  };
  for (const auto& field : fields) {
    adif_field(out, field[0], field[1]);
    // Puts each field on its own line by replacing the space that adif_field ends with. If the
    // field was empty and nothing was added, the last character is already a line feed.
    out.back() = '\n';
  }
  out += "<EOH>\n";
  return out;
}

std::string grid_problem(std::string_view grid) {
  auto letter = [](char c, char last) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return c >= 'A' && c <= last;
  };
  // The length is tested first because the tests below index the characters directly.
  if (grid.size() != 4 && grid.size() != 6) return "not 4 or 6 characters";
  if (!letter(grid[0], 'R') || !letter(grid[1], 'R')) return "its field is not two letters A to R";
  if (!is_digit(grid[2]) || !is_digit(grid[3])) return "its square is not two digits";
  // The third pair is tested only where there are six characters: "JO62" ends its test at the
  // digits, and "JO62YA" fails because Y is beyond X.
  if (grid.size() == 6 && (!letter(grid[4], 'X') || !letter(grid[5], 'X')))
    return "its subsquare is not two letters A to X";
  return "";
}

// Small letters pass, since start-up turns them into capitals afterwards; a space fails because
// nothing is trimmed here.
std::string operator_problem(std::string_view call) {
  if (call.empty() || call.size() > 20) return "not 1 to 20 characters";
  for (char c : call)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/') return "not a call of letters, digits and '/'";
  return "";
}

std::string adif_record(const Contact& c, std::string_view station_call, std::string_view contest_id,
                        std::string_view my_grid, std::string_view operator_call) {
  std::string out;
  adif_field(out, "CALL", c.call);
  adif_field(out, "QSO_DATE", c.on_date.compact());
  adif_field(out, "TIME_ON", hhmm(c.on_minutes));
  // Derived by off_date, so a contact over midnight gets a later date here than in QSO_DATE.
  adif_field(out, "QSO_DATE_OFF", c.off_date().compact());
  adif_field(out, "TIME_OFF", hhmm(c.off_minutes));
  // At 0 Hz neither field is written. A frequency outside the bands still gives FREQ, but no BAND.
  if (c.freq_hz > 0) {
    adif_field(out, "FREQ", mhz(c.freq_hz));
    adif_field(out, "BAND", adif_band(c.freq_hz));
  }
  const ModeNames* mode = find_mode(c.mode);
  // Two cases go to the other branch: a mode missing from the table, and VOICE, whose ADIF name is
  // empty.
  if (mode != nullptr && *mode->adif_mode != '\0') {
    adif_field(out, "MODE", mode->adif_mode);
    // Empty for modes such as CW, and then no SUBMODE is written.
    adif_field(out, "SUBMODE", mode->adif_submode);
  } else {
    adif_field(out, "APP_VESKA_MODE", c.mode);  // kept as stored, since ADIF has no name for it
  }
  adif_field(out, "RST_SENT", c.rst_sent);
  adif_field(out, "RST_RCVD", c.rst_rcvd);
  adif_field(out, "NAME", c.name);
  adif_field(out, "QTH", c.qth);
  adif_field(out, "TX_PWR", power_watts(c.power));
  adif_field(out, "COMMENT", c.comments);
  adif_field(out, "SRX_STRING", c.contest);
  adif_field(out, "STX", serial_number(c.serial));
  adif_field(out, "CONTEST_ID", contest_id);
  adif_field(out, "STATION_CALLSIGN", station_call);
  adif_field(out, "MY_GRIDSQUARE", my_grid);
  adif_field(out, "OPERATOR", operator_call);
  out += "<EOR>\n";
  return out;
}

namespace {

// Whether one of the operator's header lines is `tag`'s.
bool has_tag(const std::vector<std::string>& lines, std::string_view tag) {
  // The colon must follow the tag directly, so a line for "NAMES" does not count as "NAME". The
  // size test comes first so that the index stays within the line.
  for (const std::string& line : lines)
    if (line.size() > tag.size() && line.compare(0, tag.size(), tag) == 0 && line[tag.size()] == ':') return true;
  return false;
}

}  // namespace

std::string cabrillo_header(std::string_view own_call, std::string_view contest, const std::vector<std::string>& lines,
                            std::string_view grid, std::string_view operator_call) {
  std::string out = "START-OF-LOG: 3.0\n";
  out += "CREATED-BY: VESKA " VESKA_VERSION "\n";
  out += "CALLSIGN: " + std::string(own_call) + "\n";
  out += "CONTEST: " + std::string(contest) + "\n";
  // The station's own grid and operator, unless the operator's lines say otherwise.
  if (!grid.empty() && !has_tag(lines, "GRID-LOCATOR")) out += "GRID-LOCATOR: " + std::string(grid) + "\n";
  // True also when there is no call to write, so both uses below need only this one test.
  const bool operators_given = operator_call.empty() || has_tag(lines, "OPERATORS");
  // Without lines from the operator, the template's tags are written for filling in, blank except
  // that OPERATORS gets a known call.
  if (lines.empty()) {
    for (const char* tag : kCabrilloTemplateTags)
      out += std::string(tag) + ":" +
             (!operators_given && std::string_view(tag) == "OPERATORS" ? " " + std::string(operator_call) : "") + "\n";
    return out;
  }
  if (!operators_given) out += "OPERATORS: " + std::string(operator_call) + "\n";
  // Written as they are. Their form is the business of check_cabrillo_header, which has to be
  // called before this.
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

bool check_cabrillo_header(std::string_view line, std::string& why) {
  const size_t colon = line.find(':');
  // A colon in first place would leave an empty tag, which the loop below would let through.
  if (colon == std::string_view::npos || colon == 0) return why = "a header line is TAG: VALUE", false;
  const std::string_view tag = line.substr(0, colon);
  for (char c : tag)
    if (!(c >= 'A' && c <= 'Z') && !is_digit(c) && c != '-')
      return why = "a header tag is in capitals, digits and -", false;
  // A second line with one of these tags would contradict the one written from the log. The
  // comparison is with the whole tag, so "CATEGORY-BAND" and the like pass.
  for (const char* own : {"START-OF-LOG", "END-OF-LOG", "QSO", "CREATED-BY", "CALLSIGN", "CONTEST"})
    if (tag == own) return why = std::string(tag) + ": is written by veska-log itself", false;
  // Covers the value as well as the tag. Line feeds are refused with the other control bytes, so
  // one header line cannot become two.
  for (char c : line)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
      return why = "a header line holds printable ASCII only", false;
  return true;
}

bool cabrillo_qso(const Contact& c, std::string_view own_call, std::string_view sent_exchange, std::string& qso,
                  std::string& why) {
  const ModeNames* mode = find_mode(c.mode);
  // The QSO line has no way to leave a column out, so a contact without a frequency is refused,
  // where adif_record just omits the field.
  if (c.freq_hz == 0) return why = "no frequency", false;
  if (mode == nullptr || *mode->cabrillo == '\0')
    return why = "mode " + quoted(c.mode) + " has no Cabrillo name", false;
  // The columns of the Cabrillo QSO template. A call or an exchange wider
  // than its column widens the line: the rest moves to the right, still one
  // space apart, as the sponsors' log checkers read the fields by the
  // whitespace between them.
  // The sent exchange is the one given, else the serial the contact sent.
  const std::string own(own_call), sent(sent_exchange.empty() ? std::string_view(c.serial) : sent_exchange);
  char line[256];
  // The frequency is in whole kilohertz with the rest cut off, not rounded: 14250900 Hz is written
  // as 14250.
  std::snprintf(line, sizeof line, "QSO: %5lld %-2s %s %s %-13s %-3s %-6s %-13s %-3s %-6s", c.freq_hz / 1000,
                mode->cabrillo, c.on_date.iso().c_str(), hhmm(c.on_minutes).c_str(), own.c_str(), c.rst_sent.c_str(),
                sent.c_str(), c.call.c_str(), c.rst_rcvd.c_str(), c.contest.c_str());
  // The last column is padded to its width, or blank when no exchange was received, so the spaces
  // at the end are removed before the line feed.
  qso = line;
  while (!qso.empty() && qso.back() == ' ') qso.pop_back();
  qso += "\n";
  return true;
}

std::string cabrillo_footer() { return "END-OF-LOG:\n"; }

// The names must stay in the order of the cells in csv_row, as nothing checks one against the
// other.
std::string csv_header() {
  return "date,time_on,date_off,time_off,call,freq_khz,band,mode,rst_sent,rst_rcvd,name,qth,power,"
         "comments,contest\r\n";
}

std::string csv_row(const Contact& c) {
  // The frequency is the text from the record, while the band comes from the parsed hertz and is
  // an empty cell outside the bands.
  const std::string cells[] = {
      c.on_date.iso(),
      hh_colon_mm(c.on_minutes),
      c.off_date().iso(),
      hh_colon_mm(c.off_minutes),
      c.call,
      c.freq,
      adif_band(c.freq_hz),
      c.mode,
      c.rst_sent,
      c.rst_rcvd,
      c.name,
      c.qth,
      c.power,
      c.comments,
      c.contest,
  };
  std::string row;
  for (size_t i = 0; i < std::size(cells); ++i) {
    if (i > 0) row += ',';
    // Empty cells still get their comma, so each row has the same number of columns.
    row += csv_cell(cells[i]);
  }
  return row + "\r\n";
}

namespace {

struct ListColumn {
  const char* heading;
  bool right;  // numbers are aligned right
  // A plain function pointer, so the lambdas in the table must not capture anything.
  std::string (*text)(const Contact&);
};
// measure, header and line all go through this table, so a new column needs only a row here and a
// matching kColumns.
const ListColumn kListColumns[] = {
    {"DATE", false, [](const Contact& c) { return c.on_date.iso(); }},
    {"ON", false, [](const Contact& c) { return hh_colon_mm(c.on_minutes); }},
    {"OFF", false, [](const Contact& c) { return hh_colon_mm(c.off_minutes); }},
    {"CALL", false, [](const Contact& c) { return c.call; }},
    {"KHZ", true, [](const Contact& c) { return c.freq; }},
    {"MODE", false, [](const Contact& c) { return c.mode; }},
    {"SENT", false, [](const Contact& c) { return c.rst_sent; }},
    {"RCVD", false, [](const Contact& c) { return c.rst_rcvd; }},
    {"NAME", false, [](const Contact& c) { return c.name; }},
    {"QTH", false, [](const Contact& c) { return c.qth; }},
    {"POWER", false, [](const Contact& c) { return c.power; }},
    {"COMMENTS", false, [](const Contact& c) { return c.comments; }},
    {"CONTEST", false, [](const Contact& c) { return c.contest; }},
};

}  // namespace

ListTable::ListTable() {
  static_assert(sizeof kListColumns / sizeof kListColumns[0] == kColumns);
  // The headings set the smallest widths, so a table with no contacts still has a proper header.
  for (size_t i = 0; i < kColumns; ++i) widths_[i] = std::strlen(kListColumns[i].heading);
}

void ListTable::measure(const Contact& contact) {
  // Widths only grow: a call of six characters widens CALL from 4 to 6, and a later one of four
  // leaves it there.
  for (size_t i = 0; i < kColumns; ++i) widths_[i] = std::max(widths_[i], kListColumns[i].text(contact).size());
  ++count_;
}

std::string ListTable::line_of(const std::string (&cells)[kColumns]) const {
  std::string line;
  for (size_t i = 0; i < kColumns; ++i) {
    if (i > 0) line += "  ";
    // No cell may be longer than its column, because the difference is unsigned. This is why
    // measure must have seen a contact before line is called for it.
    const std::string pad(widths_[i] - cells[i].size(), ' ');
    // Padding on the left puts the last digits of the frequencies under each other.
    line += kListColumns[i].right ? pad + cells[i] : cells[i] + pad;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

// Call it after the last measure: a width that grows later would shift the lines below out of step
// with the header.
std::string ListTable::header() const {
  std::string cells[kColumns];
  for (size_t i = 0; i < kColumns; ++i) cells[i] = kListColumns[i].heading;
  return line_of(cells);
}

std::string ListTable::line(const Contact& contact) const {
  std::string cells[kColumns];
  for (size_t i = 0; i < kColumns; ++i) cells[i] = kListColumns[i].text(contact);
  return line_of(cells);
}

// The count is of contacts measured, not of lines written, so each contact should be measured
// once.
std::string ListTable::footer() const { return std::to_string(count_) + (count_ == 1 ? " contact\n" : " contacts\n"); }

}  // namespace exports
