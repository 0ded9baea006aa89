// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// What the other station sent, read for the log form: any received text,
// cut into TEXT IN's lines, gives a name of letters that fits its field, a
// QTH that fits its own, and a report of two or three digits or none.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "logbook/heard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i] & 0x7F);
    if (c == '\n' || lines.back().size() == 78) lines.emplace_back();
    if (c >= ' ') lines.back() += c;
  }
  const Heard heard = heard_in(lines, "QX0TST", "QL4VK");
  FUZZ_CHECK(heard.name.size() <= 20);
  FUZZ_CHECK(std::all_of(heard.name.begin(), heard.name.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
  FUZZ_CHECK(heard.qth.size() <= 30);
  FUZZ_CHECK(heard.rst.empty() || heard.rst.size() == 2 || heard.rst.size() == 3);
  FUZZ_CHECK(std::all_of(heard.rst.begin(), heard.rst.end(), [](char c) { return c >= '1' && c <= '9'; }));
  return 0;
}
