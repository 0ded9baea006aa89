// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "agw/frame.h"

#include <algorithm>
#include <cstring>

namespace agw {
namespace {

// Byte offsets into the 36-byte header, shared by encode() and the reader so that both sides agree
// on the layout.
constexpr size_t kPortAt = 0;
constexpr size_t kKindAt = 4;
constexpr size_t kPidAt = 6;
constexpr size_t kFromAt = 8;
constexpr size_t kToAt = 18;
constexpr size_t kLengthAt = 28;

// Lowest byte first, whatever the host's own order: 300 (0x012C) is stored as 2C 01 00 00.
void put_u32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t get_u32(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed, which
  // would set all the higher bits.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// Writes no NUL itself: it relies on encode() having zeroed the header, and the cut at nine
// characters leaves the field's tenth byte as the terminator.
void put_call(std::string& bytes, size_t at, std::string_view call) {
  const size_t length = std::min(call.size(), kCallField - 1);
  std::memcpy(bytes.data() + at, call.data(), length);
}

// A call sign field up to its first NUL, nine characters at most (a field
// with no NUL is cut as encode() would cut it).
std::string get_call(std::string_view bytes, size_t at) {
  std::string_view field = bytes.substr(at, kCallField);
  // Without a NUL, find() gives npos, the largest size_t, so the minimum falls to nine.
  return std::string(field.substr(0, std::min(field.find('\0'), kCallField - 1)));
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

Frame between(char kind, std::string_view own_call, std::string_view other_call) {
  Frame frame;
  frame.kind = kind;
  frame.from = own_call;
  frame.to = other_call;
  return frame;
}

}  // namespace

std::string encode(const Frame& frame) {
  // Cut before the length is written, so that the header announces exactly the bytes appended.
  const std::string_view data = std::string_view(frame.data).substr(0, kMaxData);
  std::string bytes(kHeaderSize, '\0');
  bytes[kPortAt] = static_cast<char>(frame.port);
  bytes[kKindAt] = frame.kind;
  bytes[kPidAt] = static_cast<char>(frame.pid);
  put_call(bytes, kFromAt, frame.from);
  put_call(bytes, kToAt, frame.to);
  put_u32(bytes, kLengthAt, static_cast<uint32_t>(data.size()));
  bytes.append(data);
  return bytes;
}

Frame register_call(std::string_view call) { return between(kRegister, call, {}); }

Frame connect(std::string_view own_call, std::string_view other_call) {
  return between(kConnect, own_call, other_call);
}

Frame text(std::string_view own_call, std::string_view other_call, std::string_view data) {
  Frame frame = between(kData, own_call, other_call);
  frame.pid = kNoLayer3;
  frame.data = data;
  return frame;
}

Frame disconnect(std::string_view own_call, std::string_view other_call) {
  return between(kDisconnect, own_call, other_call);
}

Frame ask_outstanding(std::string_view own_call, std::string_view other_call) {
  return between(kOutstanding, own_call, other_call);
}

// -1 stays distinct from a true count of 0; data of 07 00 00 00 gives 7.
long outstanding_count(const Frame& frame) {
  if ((frame.kind != 'Y' && frame.kind != 'y') || frame.data.size() < 4) return -1;
  return static_cast<long>(get_u32(frame.data, 0));
}

// The answer is the byte value 1, not the digit '1'.
bool registered(const Frame& frame) { return frame.kind == kRegister && !frame.data.empty() && frame.data[0] == 1; }

// ---- the reader -----------------------------------------------------------

size_t Reader::wanted() const {
  if (pending_.size() < kHeaderSize) return kHeaderSize - pending_.size();
  // Needs a whole header that check_header() has passed. With 5 bytes announced and 38 held, 36 +
  // 5 - 38 = 3 are still wanted.
  return kHeaderSize + get_u32(pending_, kLengthAt) - pending_.size();
}

bool Reader::check_header() {
  const char kind = pending_[kKindAt];
  if (!is_letter(kind)) {
    fault_ = "sends what is no AGW frame";
    return false;
  }
  // Checked before any data is gathered, which bounds pending_ at 36 + 8192 = 8228 bytes.
  const uint32_t length = get_u32(pending_, kLengthAt);
  if (length > kMaxData) {
    fault_ =
        "sends a frame of " + std::to_string(length) + " bytes (at most " + std::to_string(kMaxData) + " are taken)";
    return false;
  }
  return true;
}

Frame Reader::take_frame() {
  Frame frame;
  frame.port = static_cast<uint8_t>(pending_[kPortAt]);
  frame.kind = pending_[kKindAt];
  frame.pid = static_cast<uint8_t>(pending_[kPidAt]);
  frame.from = get_call(pending_, kFromAt);
  frame.to = get_call(pending_, kToAt);
  // Right only once wanted() is 0, when all that follows the header is this frame's data.
  frame.data = pending_.substr(kHeaderSize);
  pending_.clear();
  return frame;
}

bool Reader::feed(std::string_view bytes, std::vector<Frame>& frames) {
  while (!failed() && !bytes.empty()) {
    // Never takes past the header or the frame's end, so pending_ stops at exactly 36 bytes and
    // each header is checked once, before its length is used.
    const size_t take = std::min(wanted(), bytes.size());
    pending_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (pending_.size() == kHeaderSize && !check_header()) break;
    // A frame without data is complete as soon as its header is.
    if (pending_.size() >= kHeaderSize && wanted() == 0) frames.push_back(take_frame());
  }
  // Frames completed before the fault stay in `frames`; the fault itself lasts until reset(), and
  // further bytes are ignored.
  if (failed()) pending_.clear();
  return !failed();
}

void Reader::reset() {
  pending_.clear();
  fault_.clear();
}

}  // namespace agw
