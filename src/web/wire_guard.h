// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// What a browser's bytes may be before libwebsockets takes them: a request
// head (request line and headers) of at most kHeadLimit bytes, and after a
// WebSocket upgrade only masked frames, as RFC 6455 5.1 requires of a
// client. libwebsockets 4.1 neither answers an oversized head (it hangs up)
// nor refuses an unmasked frame, so every byte read from a browser's
// connection passes through one of these first (see wire_tap.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace web {

// Takes a 4,096-character password's Authorization header (some 5.5 KB)
// with room for the browser's other headers.
inline constexpr size_t kHeadLimit = 8192;

class WireGuard {
 public:
  enum class Verdict { pass, head_too_large, unmasked_frame };

  // The verdict on the connection's next bytes; once not `pass`, it stays.
  Verdict take(std::string_view bytes);
  bool refused() const { return verdict_ != Verdict::pass; }
  // The server has taken the upgrade to a WebSocket: frames from now on
  // (a client sends none before the answer, RFC 6455 4.1).
  void upgraded();

  // The answer to send before hanging up on a verdict other than `pass`:
  // a 431 response, or a WebSocket close frame with status 1002.
  static std::string_view answer(Verdict verdict);

 private:
  enum class State { head, body, frame_header, payload };
  void head_byte(char c);
  void end_of_line();
  void frame_byte(unsigned char c);

  State state_ = State::head;
  Verdict verdict_ = Verdict::pass;
  size_t head_bytes_ = 0;
  size_t line_length_ = 0;
  char line_[24] = {};  // the start of the current header line, lower case
  uint64_t content_length_ = 0;
  uint64_t remaining_ = 0;  // body or payload bytes still to skip
  unsigned char frame_[14] = {};
  size_t frame_got_ = 0;
};

}  // namespace web
