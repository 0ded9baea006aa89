// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The station-file line reader and the port-digit scan.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "station/station_file.h"

namespace {

// Reads `count` fields of the given sizes from `text`, as start-up does.
std::vector<std::string> read_fields(const std::string& text, const std::vector<int>& sizes) {
  FILE* stream = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), stream);
  std::rewind(stream);
  std::vector<std::string> fields;
  for (int size : sizes) {
    std::vector<char> buffer(size, 'X');
    if (read_field_line(stream, buffer.data(), size) < 0) {
      fields.push_back("<none>");
      continue;
    }
    fields.emplace_back(buffer.data());
  }
  std::fclose(stream);
  return fields;
}

TEST(StationFile, LongLineIsCutAndLaterFieldsStayOnTheirLines) {
  // A 17-character call sign into its 15-byte field, then name and QTH.
  auto fields = read_fields("QX0ABCDEFGHIJKLM\nSAM\nTESTVILLE\n", {15, 20, 25});
  EXPECT_EQ(fields, (std::vector<std::string>{"QX0ABCDEFGHIJK", "SAM", "TESTVILLE"}));
}

TEST(StationFile, LineThatExactlyFillsItsFieldKeepsTheNextLine) {
  auto fields = read_fields("QX0ABCDEFGHIJK\nSAM\n", {15, 20});
  EXPECT_EQ(fields, (std::vector<std::string>{"QX0ABCDEFGHIJK", "SAM"}));
}

TEST(StationFile, LineEnds) {
  struct Case {
    std::string text;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {std::string("AB\0CD\nSAM\n", 10), {"AB", "SAM"}},  // a NUL cuts the field, not the next line
      {"LAST", {"LAST", "<none>"}},  // last line without newline keeps it all
      {"\nSAM\n", {"", "SAM"}},  // empty line is an empty field
      {"QX0TST\r\nSAM\r\n", {"QX0TST", "SAM"}},  // DOS line ends
      {"QX0ABCDEFGHIJK\r\nSAM\n", {"QX0ABCDEFGHIJK", "SAM"}},  // CR just past the field
      {"", {"<none>", "<none>"}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_fields(c.text, {15, 20}), c.expected) << "text: " << c.text;
}

TEST(StationFile, PortDigitIsTheFirstOneToFour) {
  struct Case {
    const char* line;
    int expected;
  };
  const Case cases[] = {
      {"3", 3},
      {"COM2", 2},
      {"PK232 COMM PORT 1", 2},
      {"0", 7},
      {"5", 7},
      {"9", 7},
      {"", 7},
      {"port 04", 4},
      {"\xb3"
       "1",
       1},
  };
  for (const Case& c : cases) EXPECT_EQ(scan_port_digit(c.line, 7), c.expected) << c.line;
}

}  // namespace
