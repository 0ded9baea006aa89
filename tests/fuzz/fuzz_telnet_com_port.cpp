// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The RFC 2217 client's parser: any bytes from a server, cut into pieces
// anywhere, give no more data than came in, keep the modem inputs to MSR's
// upper bits, and never answer more than a bounded amount per byte (no
// negotiation loop). Input that holds no IAC is all data, unchanged. The
// first byte's top bit starts the client as it speaks to a server that
// asked for Telnet unbidden (start_plain) rather than offering its options.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "lines/telnet_com_port.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 16;  // the first byte says how the stream is cut
  const bool plain = (data[0] & 0x80) != 0;
  ++data;
  --size;
  lines::TelnetComPort telnet;
  if (plain) telnet.start_plain();
  else telnet.start();
  telnet.set_line(lines::LineSettings{1200, 8, 'N', 1});
  telnet.set_modem_outputs(true, true);
  const size_t offers = telnet.to_network().size();
  std::vector<uint8_t> out(piece);
  std::vector<uint8_t> received;
  for (size_t at = 0; at < size; at += piece) {
    const size_t n = size - at < piece ? size - at : piece;
    const size_t got = telnet.receive(data + at, n, out.data());
    FUZZ_CHECK(got <= n);
    received.insert(received.end(), out.begin(), out.begin() + static_cast<long>(got));
    FUZZ_CHECK((telnet.modem_inputs() & 0x0F) == 0);
    // The longest answer to one command is the whole set of settings.
    FUZZ_CHECK(telnet.to_network().size() <= offers + 80 * (at + n));
  }
  if (std::memchr(data, 0xFF, size) == nullptr) {
    FUZZ_CHECK(received.size() == size);
    FUZZ_CHECK(size == 0 || std::memcmp(received.data(), data, size) == 0);
  }
  return 0;
}
