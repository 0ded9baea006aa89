// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "station/station_file.h"

#include <filesystem>
#include <system_error>

int read_field_line(FILE* stream, char* buffer, int size) {
  // Read a character at a time rather than with fgets(): only this way do
  // we know where the line really ended, even when it holds a NUL byte (a
  // file saved as UTF-16, say), so the rest of an over-long line is
  // dropped and every later field stays on its own line.
  if (size < 1) return -1;
  const int capacity = size - 1;
  int stored = 0, line_length = 0, c;
  bool last_was_cr = false;
  while ((c = std::fgetc(stream)) != EOF && c != '\n') {
    if (stored < capacity) buffer[stored++] = static_cast<char>(c);
    ++line_length;
    last_was_cr = c == '\r';
  }
  if (c == EOF && line_length == 0) return -1;  // end of file or a read error
  // A station file written on DOS ends its lines with CR LF; the DOS text
  // stream took the pair as one newline, and so do we.
  if (c == '\n' && last_was_cr && line_length <= capacity) --stored;
  buffer[stored] = '\0';
  return 0;
}

int scan_port_digit(const char* line, int current) {
  for (const char* p = line; *p; ++p)
    if (*p >= '1' && *p <= '4') return *p - '0';
  return current;
}

void read_station_lines(FILE* stream, std::vector<std::string>& lines) {
  lines.clear();
  char buffer[80];
  for (int size : station_line_sizes) {
    if (read_field_line(stream, buffer, size) < 0) return;
    lines.emplace_back(buffer);
  }
}

bool enter_station_directory(const char* program, const std::vector<std::string>& directories) {
  for (const std::string& dir : directories) {
    std::error_code error;
    std::filesystem::current_path(dir, error);
    if (error) {
      std::fprintf(stderr, "%s: cannot change to directory '%s': %s\n", program, dir.c_str(), error.message().c_str());
      return false;
    }
  }
  return true;
}
