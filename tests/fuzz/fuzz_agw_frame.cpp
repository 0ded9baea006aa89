// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// An AGW server's stream, read in pieces whose sizes the input's first byte
// sets: the reader holds at most one frame, every frame it gives back is
// within the bounds and is written back the same, and the stream read all
// at once gives the same frames.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "agw/frame.h"
#include "fuzz_support.h"

namespace {

std::vector<agw::Frame> read_all(std::string_view stream, size_t piece, agw::Reader& reader) {
  std::vector<agw::Frame> frames;
  for (size_t at = 0; at < stream.size(); at += piece) {
    reader.feed(stream.substr(at, piece), frames);
    FUZZ_CHECK(reader.held() < agw::kHeaderSize + agw::kMaxData);
  }
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  agw::Reader by_pieces, at_once;
  const std::vector<agw::Frame> frames = read_all(stream, piece, by_pieces);
  const std::vector<agw::Frame> whole = read_all(stream, stream.size() + 1, at_once);
  FUZZ_CHECK(frames.size() == whole.size());
  FUZZ_CHECK(by_pieces.fault() == at_once.fault());
  for (size_t i = 0; i < frames.size(); ++i) {
    const agw::Frame& frame = frames[i];
    FUZZ_CHECK(frame.data == whole[i].data && frame.kind == whole[i].kind);
    FUZZ_CHECK(frame.data.size() <= agw::kMaxData);
    FUZZ_CHECK(frame.from.size() < agw::kCallField && frame.to.size() < agw::kCallField);
    FUZZ_CHECK(frame.from.find('\0') == std::string::npos && frame.to.find('\0') == std::string::npos);
    agw::Reader again;
    std::vector<agw::Frame> back;
    FUZZ_CHECK(again.feed(agw::encode(frame), back) && back.size() == 1);
    FUZZ_CHECK(back[0].kind == frame.kind && back[0].from == frame.from && back[0].to == frame.to);
    FUZZ_CHECK(back[0].data == frame.data && back[0].port == frame.port && back[0].pid == frame.pid);
  }
  return 0;
}
