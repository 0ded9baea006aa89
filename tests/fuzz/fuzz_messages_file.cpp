// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The operator's messages file: any bytes read as VESKA.MAC give messages
// of printable ASCII within their length, only on the message keys, and
// every message filled gives pieces whose text is printable ASCII too.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "logbook/messages.h"

namespace {

bool printable(std::string_view text) {
  for (char c : text)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || static_cast<unsigned char>(c) > 0x7E) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MessageFile file = parse_messages(std::string_view(reinterpret_cast<const char*>(data), size));
  FUZZ_CHECK(file.keys[1].text.empty());  // Ctrl-F2 clears XOFF
  MessageFields fields;
  fields.call = "QL4VK", fields.serial = "001";
  for (const Message& message : file.keys) {
    FUZZ_CHECK(message.text.size() <= kMessageTextMax);
    FUZZ_CHECK(printable(message.text) && printable(message.label));
    std::vector<std::string> unknown;
    for (const MessagePiece& piece : fill_message(message.text, fields, unknown)) {
      FUZZ_CHECK(printable(piece.text));
      FUZZ_CHECK(piece.kind == MessagePiece::kText || piece.text.empty());
    }
  }
  return 0;
}
