// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// An XML-RPC server's answer, read in pieces whose sizes the input's first
// byte sets: the reader never takes more than the answer's bytes, keeps
// within its bounds, and reads a whole answer as it reads it fed all at
// once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fldigi/xmlrpc.h"
#include "fuzz_support.h"

namespace {

struct Outcome {
  fldigi::ReplyReader::State state;
  bool fault;
  fldigi::Value::Type type;
  std::string text;
  size_t used;
};

Outcome read(std::string_view answer, size_t piece) {
  fldigi::ReplyReader reader;
  size_t used = 0;
  for (size_t at = 0; at < answer.size() && reader.state() == fldigi::ReplyReader::State::kReading; at += piece) {
    const std::string_view bytes = answer.substr(at, piece);
    const size_t taken = reader.feed(bytes);
    FUZZ_CHECK(taken <= bytes.size());
    used += taken;
    if (reader.state() == fldigi::ReplyReader::State::kReading) FUZZ_CHECK(taken == bytes.size());
  }
  if (reader.state() == fldigi::ReplyReader::State::kDone)
    FUZZ_CHECK(reader.value().text.size() <= fldigi::kLongestBody);
  if (reader.state() == fldigi::ReplyReader::State::kFailed) FUZZ_CHECK(!reader.error().empty());
  return {reader.state(), reader.fault(), reader.value().type, reader.value().text, used};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;
  const std::string_view answer(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Outcome pieces = read(answer, piece);
  const Outcome whole = read(answer, answer.size() + 1);
  // An answer is done read either way or neither. Short of its
  // Content-Length it may fail in one and still be reading in the other:
  // expat reports some bad tokens at once and some only once more bytes
  // follow, depending on where the reads split them.
  const auto done = fldigi::ReplyReader::State::kDone;
  FUZZ_CHECK((pieces.state == done) == (whole.state == done));
  if (whole.state == done) {
    FUZZ_CHECK(pieces.used == whole.used);
    FUZZ_CHECK(pieces.fault == whole.fault && pieces.type == whole.type && pieces.text == whole.text);
  }
  return 0;
}
