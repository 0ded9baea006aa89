// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "network/reported.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace network {

namespace {

// Reads a contact another station reports, from a QSO Logged message or from ADIF text, into a
// Worked that starts blank. Only a call that make_key() refuses, or broken ADIF, fails the whole
// report; a date, time, band or mode that cannot be read is left unset. For ADIF, read_record()
// collects views into the text and reported_by_adif() then checks and converts them. An empty text
// passes digits(), so callers check lengths themselves.
bool digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Gives 0 when there is no number. Callers limit the text to six digits, so an int holds it.
int number(std::string_view text) {
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

char upper_char(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Only the tag's letters are raised, so name must be given in capitals.
bool is_tag(std::string_view tag, const char* name) {
  return tag.size() == std::char_traits<char>::length(name) &&
         std::equal(tag.begin(), tag.end(), name, [](char a, char b) { return upper_char(a) == b; });
}

// An ADIF record's fields, by name in capitals.
struct AdifFields {
  // Views into the record's text, which must outlive them. A field that comes twice keeps its last
  // data.
  std::string_view call, date, time_on, freq, band, mode, submode, stored_mode;
  void take(std::string_view name, std::string_view data) {
    const std::pair<const char*, std::string_view*> wanted[] = {
        {"CALL", &call}, {"QSO_DATE", &date}, {"TIME_ON", &time_on}, {"FREQ", &freq},
        {"BAND", &band}, {"MODE", &mode},     {"SUBMODE", &submode}, {"APP_VESKA_MODE", &stored_mode},
    };
    for (const auto& [label, field] : wanted)
      if (is_tag(name, label)) *field = data;
  }
};

// [header <EOH>] <NAME:LENGTH[:TYPE]>DATA ... <EOR>; false when the text
// breaks the form. A header is text up to <EOH>, fields in it too.
bool read_record(std::string_view text, AdifFields& fields) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t open = text.find('<', at);
    if (open == std::string_view::npos) return false;  // no <EOR>
    const std::size_t close = text.find('>', open);
    if (close == std::string_view::npos) return false;
    const std::string_view tag = text.substr(open + 1, close - open - 1);
    const std::size_t colon = tag.find(':');
    if (colon == std::string_view::npos) {
      if (is_tag(tag, "EOR")) return true;
      if (!is_tag(tag, "EOH")) return false;
      fields = AdifFields{};  // what came before was the header
      at = close + 1;
      continue;
    }
    std::string_view length = tag.substr(colon + 1);
    length = length.substr(0, length.find(':'));
    if (length.empty() || length.size() > 5 || !digits(length)) return false;
    const std::size_t size = static_cast<std::size_t>(number(length));
    // Compared by subtraction against what is left after '>', so a length past the end is refused
    // before substr could quietly shorten it.
    if (size > text.size() - close - 1) return false;
    fields.take(tag.substr(0, colon), text.substr(close + 1, size));
    // Steps over the data by its length, so a '<' inside it is not read as a tag. In
    // "<BAND:3>20M<EOR>" '>' is at 7, the data at 8 and the next search starts at 11.
    at = close + 1 + size;
  }
}

// "14.085000" in hertz; 0 when it is no frequency.
long long hertz(std::string_view mhz) {
  const std::size_t point = mhz.find('.');
  const std::string_view whole = mhz.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? "" : mhz.substr(point + 1);
  if (whole.empty() || whole.size() > 6 || !digits(whole) || !digits(fraction)) return 0;
  long long hz = number(whole);
  // Always six decimals, padded with zeros or cut: "14.0855" gives 14085500, and "14" gives
  // 14000000.
  for (int i = 0; i < 6; ++i) hz = hz * 10 + (i < static_cast<int>(fraction.size()) ? fraction[i] - '0' : 0);
  return hz;
}

}  // namespace

bool reported_by_qso_logged(const wsjtx::QsoLogged& qso, Worked& worked) {
  worked = Worked{};
  if (!make_key(qso.dx_call, worked.call)) return false;
  // A year of 0 means no start time was given, so the end time stands in.
  const wsjtx::DateTime& on = qso.time_on.year != 0 ? qso.time_on : qso.time_off;
  worked.date = checked_date(on.year, on.month, on.day);
  // 45,000,000 ms is minute 750, 12:30. Without a valid date the minute is dropped too.
  worked.minute = worked.date != 0 ? static_cast<int>(on.ms / 60000) : 0;
  // Capped before the cast, since a huge unsigned value would turn negative.
  worked.band = band_of_hz(static_cast<long long>(std::min<std::uint64_t>(qso.tx_hz, 1ull << 40)));
  worked.mode = adif_mode(qso.mode, "");
  return true;
}

bool reported_by_site_contact(const wsjtx::QsoLogged& qso, Worked& worked) {
  if (!reported_by_qso_logged(qso, worked)) return false;
  const std::uint8_t stored = stored_mode(qso.mode);
  // A name the log does not know leaves the mode as read from ADIF's names.
  if (stored != 0) worked.mode = stored;
  return true;
}

bool reported_by_adif(std::string_view adif, Worked& worked) {
  worked = Worked{};
  AdifFields fields;
  if (!read_record(adif, fields) || !make_key(fields.call, worked.call)) return false;
  if (fields.date.size() == 8 && digits(fields.date))
    worked.date = checked_date(number(fields.date.substr(0, 4)), number(fields.date.substr(4, 2)),
                               number(fields.date.substr(6, 2)));
  if ((fields.time_on.size() == 4 || fields.time_on.size() == 6) && digits(fields.time_on)) {
    const int hours = number(fields.time_on.substr(0, 2)), minutes = number(fields.time_on.substr(2, 2));
    // Seconds are ignored: "123045" gives 750. An impossible time leaves the minute at 0.
    if (hours < 24 && minutes < 60) worked.minute = hours * 60 + minutes;
  }
  const long long hz = hertz(fields.freq);
  // BAND counts only when FREQ gives no frequency.
  worked.band = hz != 0 ? band_of_hz(hz) : band_named(fields.band);
  worked.mode = adif_mode(fields.mode, fields.submode);
  if (worked.mode == 0) worked.mode = stored_mode(fields.stored_mode);
  return true;
}

}  // namespace network
