// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The log file read back: any bytes as a log file give contacts whose
// fields are printable, dates real and texts within their widths, one
// message for every record left out and for a torn tail, and ADIF whose
// field lengths are the byte counts; no format stumbles over a contact.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "export/export.h"
#include "fuzz_support.h"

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

// How many records a problem message leaves out: "record N (...", or a run
// "records A to B (...", or none for a torn tail.
size_t records_left_out(const std::string& problem) {
  unsigned long long first = 0, last = 0;
  if (std::sscanf(problem.c_str(), "records %llu to %llu (", &first, &last) == 2) {
    FUZZ_CHECK(first < last);
    return static_cast<size_t>(last - first + 1);
  }
  if (std::sscanf(problem.c_str(), "record %llu (", &first) == 1) return 1;
  FUZZ_CHECK(problem.rfind("torn record at byte ", 0) == 0);
  return 0;
}

// A log read back: its good contacts and the messages of what is left out.
struct LogRead {
  std::vector<exports::Contact> contacts;
  std::vector<std::string> problems;
};

// The bytes read in pieces, as veska-log reads a file.
LogRead read_in_pieces(std::string_view bytes, size_t piece) {
  struct Collect : exports::LogStream::Sink {
    LogRead result;
    void contact(exports::Contact&& c) override { result.contacts.push_back(std::move(c)); }
    void problem(const std::string& message) override { result.problems.push_back(message); }
  } collect;
  exports::LogStream stream(collect);
  for (size_t at = 0; at < bytes.size(); at += piece) stream.feed(bytes.substr(at, piece));
  stream.finish();
  return std::move(collect.result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const LogRead log = read_in_pieces(bytes, bytes.size() + 1);
  const size_t records = size / sizeof(QsoRecord);
  size_t left_out = 0;
  for (const std::string& problem : log.problems) left_out += records_left_out(problem);
  FUZZ_CHECK(log.contacts.size() + left_out == records);
  const LogRead pieces = read_in_pieces(bytes, size > 0 ? 1 + data[0] % 300 : 1);
  FUZZ_CHECK(pieces.problems == log.problems && pieces.contacts.size() == log.contacts.size());
  for (const exports::Contact& c : log.contacts) {
    check_printable(c.call, sizeof(QsoRecord::call));
    check_printable(c.name, sizeof(QsoRecord::name));
    check_printable(c.comments, sizeof(QsoRecord::comments));
    check_printable(c.contest, sizeof(QsoRecord::contest));
    FUZZ_CHECK(c.on_date.month >= 1 && c.on_date.month <= 12 && c.on_date.day >= 1 && c.on_date.day <= 31);
    FUZZ_CHECK(c.on_date.year >= 1969 && c.on_date.year <= 2068);
    FUZZ_CHECK(c.on_minutes >= 0 && c.on_minutes < 24 * 60 && c.off_minutes >= 0 && c.off_minutes < 24 * 60);
    check_adif(exports::adif_record(c, "QX0TST"));
    std::string qso, why;
    FUZZ_CHECK(exports::cabrillo_qso(c, "QX0TST", "", qso, why) == why.empty());
    FUZZ_CHECK(qso.empty() != why.empty());
    FUZZ_CHECK(qso.empty() || qso.find('\n') == qso.size() - 1);
    const std::string row = exports::csv_row(c);
    FUZZ_CHECK(row.size() >= 2 && row.compare(row.size() - 2, 2, "\r\n") == 0);
  }
  exports::ListTable table;
  for (const exports::Contact& c : log.contacts) table.measure(c);
  std::string listing = table.header();
  for (const exports::Contact& c : log.contacts) listing += table.line(c);
  FUZZ_CHECK(std::count(listing.begin(), listing.end(), '\n') == static_cast<long>(log.contacts.size()) + 1);
  return 0;
}
