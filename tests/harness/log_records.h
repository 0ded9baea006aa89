// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Log records for tests, built field by field as the log file holds them.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "contact/qso_record.h"

namespace test_records {

// A text shorter than its field is NUL-padded, one as long fills it, and
// bytes after a NUL may follow (as a stale tail would). The defaults make a
// readable contact.
struct Fields {
  std::string freq, mode, power, date = "27 JUN 87", time_on = "12:03Z", time_off = "12:41Z", call = "DL1ABC", rst_sent,
                                 rst_rcvd, name, qth, comments, contest;
};

template <size_t N>
void put(char (&field)[N], const std::string& text) {
  std::memcpy(field, text.data(), std::min(N, text.size()));
}

inline QsoRecord record(const Fields& f) {
  QsoRecord r{};
  put(r.freq, f.freq), put(r.mode, f.mode), put(r.power, f.power), put(r.date, f.date);
  put(r.time_on, f.time_on), put(r.time_off, f.time_off), put(r.call, f.call);
  put(r.rst_sent, f.rst_sent), put(r.rst_rcvd, f.rst_rcvd), put(r.name, f.name), put(r.qth, f.qth);
  put(r.comments, f.comments), put(r.contest, f.contest);
  return r;
}

inline std::string bytes_of(const std::vector<QsoRecord>& records) {
  std::string bytes;
  for (const QsoRecord& r : records) bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
  return bytes;
}

}  // namespace test_records
