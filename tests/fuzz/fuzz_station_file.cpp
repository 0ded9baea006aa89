// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The station file: any bytes read as the ten lines of VESKA.MSG, with the
// buffer sizes start-up uses, give fields that fit their buffers, hold no
// line end, and ports 1 to 4.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/startup.h"
#include "fuzz_support.h"

namespace {

void check_field(const char* buffer, int size) {
  const void* end = std::memchr(buffer, '\0', static_cast<size_t>(size));
  FUZZ_CHECK(end != nullptr);
  const size_t length = static_cast<const char*>(end) - buffer;
  FUZZ_CHECK(std::memchr(buffer, '\n', length) == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;  // fmemopen wants a buffer
  std::FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (stream == nullptr) return 0;
  int port = 1;
  for (int line = 0; line < kStationLines; ++line) {
    char buffer[80];
    std::memset(buffer, 'x', sizeof buffer);
    if (read_field_line(stream, buffer, station_line_sizes[line]) < 0) break;
    check_field(buffer, station_line_sizes[line]);
    if (line < 2) {
      port = scan_port_digit(buffer, port);
      FUZZ_CHECK(port >= 1 && port <= 4);
    }
  }
  std::fclose(stream);
  return 0;
}
