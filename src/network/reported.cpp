// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "network/reported.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace network {

namespace {

constexpr std::size_t kLongestName = 12;  // of a band or a mode

bool alphanumeric(std::string_view text) {
  return !text.empty() && text.size() <= kLongestName && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

bool digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view text) {
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

char upper_char(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The band of `hz`, else the band as named when it is one ADIF knows.
std::string band_of(long long hz, std::string_view named) {
  std::string band = exports::adif_band(hz);
  if (band.empty() && alphanumeric(named)) band = lower(named);
  return band;
}

bool is_tag(std::string_view tag, const char* name) {
  return tag.size() == std::char_traits<char>::length(name) &&
         std::equal(tag.begin(), tag.end(), name, [](char a, char b) { return upper_char(a) == b; });
}

// An ADIF record's fields, by name in capitals.
struct AdifFields {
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
    if (size > text.size() - close - 1) return false;
    fields.take(tag.substr(0, colon), text.substr(close + 1, size));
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
  for (int i = 0; i < 6; ++i) hz = hz * 10 + (i < static_cast<int>(fraction.size()) ? fraction[i] - '0' : 0);
  return hz;
}

}  // namespace

bool reported_by_qso_logged(const wsjtx::QsoLogged& qso, Worked& worked) {
  worked = Worked{};
  worked.call = base_call(qso.dx_call);
  if (worked.call.empty()) return false;
  const wsjtx::DateTime& on = qso.time_on.year != 0 ? qso.time_on : qso.time_off;
  worked.date = on.year * 10000 + on.month * 100 + on.day;
  worked.minute = static_cast<int>(on.ms / 60000);
  worked.band = band_of(static_cast<long long>(std::min<std::uint64_t>(qso.tx_hz, 1ull << 40)), "");
  if (alphanumeric(qso.mode)) adif_mode(qso.mode, "", worked);
  return true;
}

bool reported_by_adif(std::string_view adif, Worked& worked) {
  worked = Worked{};
  AdifFields fields;
  if (!read_record(adif, fields)) return false;
  worked.call = base_call(fields.call);
  if (worked.call.empty()) return false;
  if (fields.date.size() == 8 && digits(fields.date)) worked.date = number(fields.date);
  if ((fields.time_on.size() == 4 || fields.time_on.size() == 6) && digits(fields.time_on))
    worked.minute = number(fields.time_on.substr(0, 2)) * 60 + number(fields.time_on.substr(2, 2));
  worked.band = band_of(hertz(fields.freq), fields.band);
  if (alphanumeric(fields.mode)) adif_mode(fields.mode, alphanumeric(fields.submode) ? fields.submode : "", worked);
  else if (alphanumeric(fields.stored_mode)) stored_mode(fields.stored_mode, worked);
  return true;
}

}  // namespace network
