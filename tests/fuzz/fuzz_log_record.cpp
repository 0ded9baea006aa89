// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The log file read back: any bytes as a log file give contacts whose
// fields are printable, dates real and texts within their widths, one
// message for every record left out and for a torn tail, and ADIF whose
// field lengths are the byte counts; no format stumbles over a contact.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "export/export.h"

namespace {

void check_printable(const std::string& text, size_t width) {
  FUZZ_CHECK(text.size() <= width);
  for (char c : text) FUZZ_CHECK(c >= 0x20 && c <= 0x7E);
}

// Every <NAME:N> is followed by N bytes and then a blank or a line end.
void check_adif(const std::string& text) {
  size_t at = text.find('<');
  while (at != std::string::npos) {
    const size_t close = text.find('>', at);
    FUZZ_CHECK(close != std::string::npos);
    const std::string tag = text.substr(at + 1, close - at - 1);
    size_t next = close + 1;
    if (const size_t colon = tag.find(':'); colon != std::string::npos) {
      next += std::stoul(tag.substr(colon + 1));
      FUZZ_CHECK(next < text.size() && (text[next] == ' ' || text[next] == '\n'));
    }
    at = text.find('<', next);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const logbook::LogRead log = logbook::read_log(bytes);
  const size_t records = size / sizeof(QsoRecord);
  const size_t torn = size % sizeof(QsoRecord) != 0 ? 1 : 0;
  FUZZ_CHECK(log.contacts.size() + log.problems.size() == records + torn);
  for (const logbook::Contact& c : log.contacts) {
    check_printable(c.call, sizeof(QsoRecord::call));
    check_printable(c.name, sizeof(QsoRecord::name));
    check_printable(c.comments, sizeof(QsoRecord::comments));
    check_printable(c.contest, sizeof(QsoRecord::contest));
    FUZZ_CHECK(c.on_date.month >= 1 && c.on_date.month <= 12 && c.on_date.day >= 1 && c.on_date.day <= 31);
    FUZZ_CHECK(c.on_date.year >= 1969 && c.on_date.year <= 2068);
    FUZZ_CHECK(c.on_minutes >= 0 && c.on_minutes < 24 * 60 && c.off_minutes >= 0 && c.off_minutes < 24 * 60);
    check_adif(logbook::adif_record(c, "QX0TST"));
    std::string why;
    const std::string qso = logbook::cabrillo_qso(c, "QX0TST", "", why);
    FUZZ_CHECK(qso.empty() != why.empty());
    FUZZ_CHECK(qso.empty() || qso.find('\n') == qso.size() - 1);
    const std::string row = logbook::csv_row(c);
    FUZZ_CHECK(row.size() >= 2 && row.compare(row.size() - 2, 2, "\r\n") == 0);
  }
  logbook::list_table(log.contacts);
  return 0;
}
