// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "web/wire_guard.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace web {
namespace {

// Follows one connection's bytes just far enough to know where heads, bodies and WebSocket frames
// begin and end. take() hands bytes to the parser of the current state and skips bodies and
// payloads in bulk. An empty line ends a head, and Content-Length decides whether a body follows;
// upgraded() switches to frames. All progress is kept in members, so a head or frame may be split
// between calls at any byte.
bool starts_with(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

// The length of a frame header from its first two bytes (RFC 6455 5.2).
size_t frame_header_length(const unsigned char* h) {
  // Lengths up to 125 stand in the low seven bits; 126 and 127 announce 2 or 8 more bytes, and the
  // mask bit a 4-byte key. A masked frame of 300 bytes has a header of 2 + 2 + 4 = 8; the longest,
  // 2 + 8 + 4 = 14, just fills frame_.
  const unsigned length = h[1] & 0x7F;
  return 2 + (length == 126 ? 2 : length == 127 ? 8 : 0) + ((h[1] & 0x80) != 0 ? 4 : 0);
}

}  // namespace

WireGuard::Verdict WireGuard::take(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size() && verdict_ == Verdict::pass; ++i) {
    switch (state_) {
      case State::head: head_byte(bytes[i]); break;
      case State::body:
      case State::payload: {
        const uint64_t skip = std::min<uint64_t>(remaining_, bytes.size() - i);
        remaining_ -= skip;
        // The loop's own ++i adds the last step. skip is at least 1, because these states are
        // entered only with remaining_ above zero.
        i += skip - 1;
        if (remaining_ == 0) state_ = state_ == State::body ? State::head : State::frame_header;
        break;
      }
      case State::frame_header: frame_byte(static_cast<unsigned char>(bytes[i])); break;
    }
  }
  return verdict_;
}

void WireGuard::head_byte(char c) {
  if (++head_bytes_ > kHeadLimit) {
    verdict_ = Verdict::head_too_large;
    return;
  }
  if (c == '\r') return;
  if (c != '\n') {
    // Only the start of a line is stored, but line_length_ counts on, so that a long line is never
    // taken for an empty one.
    if (line_length_ < sizeof line_)
      line_[line_length_] = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ++line_length_;
    return;
  }
  end_of_line();
}

// A line of the head has ended: an empty one ends the head.
void WireGuard::end_of_line() {
  const std::string_view line(line_, std::min(line_length_, sizeof line_));
  const bool empty = line_length_ == 0;
  line_length_ = 0;
  if (!empty) {
    if (starts_with(line, "content-length:")) {
      content_length_ = 0;
      for (char d : line.substr(15))
        if (d >= '0' && d <= '9' && content_length_ < UINT64_MAX / 10 - 9)
          content_length_ = content_length_ * 10 + (d - '0');
    }
    return;
  }
  // A lone CRLF counts 2 bytes and a lone LF 1, so a total this small means that no request line
  // came before.
  if (head_bytes_ <= 2) {  // blank lines before a request are allowed (RFC 9112 2.2)
    head_bytes_ = 0;
    return;
  }
  head_bytes_ = 0;
  if (content_length_ > 0) {
    remaining_ = content_length_;
    state_ = State::body;
  }
  content_length_ = 0;
}

void WireGuard::upgraded() {
  state_ = State::frame_header;
  frame_got_ = 0;
  remaining_ = 0;
}

void WireGuard::frame_byte(unsigned char c) {
  frame_[frame_got_++] = c;
  // Judged at the second byte, before any payload is waited for.
  if (frame_got_ == 2 && (c & 0x80) == 0) {
    verdict_ = Verdict::unmasked_frame;
    return;
  }
  if (frame_got_ < 2 || frame_got_ < frame_header_length(frame_)) return;
  const unsigned length = frame_[1] & 0x7F;
  remaining_ = length;
  // Network byte order: 0x01 0x2C gives 256 + 44 = 300.
  if (length == 126) remaining_ = (uint64_t{frame_[2]} << 8) | frame_[3];
  if (length == 127) {
    remaining_ = 0;
    for (int i = 2; i < 10; ++i) remaining_ = (remaining_ << 8) | frame_[i];
  }
  frame_got_ = 0;
  // A frame without payload leaves the state as it is, ready for the next header.
  if (remaining_ > 0) state_ = State::payload;
}

std::string_view WireGuard::answer(Verdict verdict) {
  static constexpr char too_large[] =
      "HTTP/1.1 431 Request Header Fields Too Large\r\n"
      "Content-Type: text/plain; charset=utf-8\r\nContent-Length: 34\r\nConnection: close\r\n\r\n"
      "The request's headers are too big\n";
  // FIN + close, 2 bytes of payload: status 1002, a protocol error.
  static constexpr char protocol_error[] = {'\x88', '\x02', '\x03', '\xEA'};
  // The literal's closing NUL is left out; the close frame is a plain array without one.
  if (verdict == Verdict::head_too_large) return {too_large, sizeof too_large - 1};
  if (verdict == Verdict::unmasked_frame) return {protocol_error, sizeof protocol_error};
  return {};
}

}  // namespace web
