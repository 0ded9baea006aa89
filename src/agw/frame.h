// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The frames of the AGW protocol, as Dire Wolf's AGW server speaks it over
// TCP: a header of 36 bytes and the data it announces. Plain code over
// bytes: frames are built whole, and a reader takes the stream in the
// pieces it arrives in and gives back the frames, holding never more than
// one frame's worth.
//
// The header, little-endian:
//   0      port (the radio channel)     1-3    unused
//   4      kind (a letter: 'C' connect, 'D' data, 'd' disconnect, ...)
//   5      unused                       6      PID (0xF0: no layer 3)
//   7      unused
//   8-17   call sign from, NUL-padded   18-27  call sign to, NUL-padded
//   28-31  length of the data           32-35  unused
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace agw {

inline constexpr size_t kHeaderSize = 36;
inline constexpr size_t kCallField = 10;  // nine characters and a NUL
// The most data a frame may carry: more than any frame Dire Wolf sends (an
// AX.25 frame is at most 2048 bytes of information).
inline constexpr uint32_t kMaxData = 8192;
inline constexpr uint8_t kNoLayer3 = 0xF0;

// The kinds of frame spoken here.
enum Kind : char {
  kRegister = 'X',  // register a call sign; answered with one byte, 1 when taken
  kConnect = 'C',  // connect to a station; from the server: the link is up
  kData = 'D',  // text on a connected link
  kDisconnect = 'd',  // end a link; from the server: the link is down
  kOutstanding = 'Y',  // frames of a link not yet acknowledged (a 32-bit count)
};

struct Frame {
  uint8_t port = 0;
  char kind = 0;
  uint8_t pid = 0;
  std::string from;  // call signs, at most nine characters
  std::string to;
  std::string data;
};

// The frame as it goes on the stream. Call signs longer than nine
// characters are cut; data longer than kMaxData is cut.
std::string encode(const Frame& frame);

// The frames a client sends.
Frame register_call(std::string_view call);
Frame connect(std::string_view own_call, std::string_view other_call);
Frame text(std::string_view own_call, std::string_view other_call, std::string_view data);
Frame disconnect(std::string_view own_call, std::string_view other_call);
Frame ask_outstanding(std::string_view own_call, std::string_view other_call);

// What a 'Y' or 'y' frame's data counts, or -1 when it holds no count.
long outstanding_count(const Frame& frame);
// What an 'X' answer says: the call sign was taken.
bool registered(const Frame& frame);

// Takes the server's stream and gives back its frames. A header that
// announces more data than kMaxData, or whose kind is no letter, is no AGW
// frame: the stream cannot be read any further, and fault() says why.
class Reader {
 public:
  // Appends the frames completed by `bytes` to `frames`; false once the
  // stream has failed (this time or before).
  bool feed(std::string_view bytes, std::vector<Frame>& frames);
  bool failed() const { return !fault_.empty(); }
  const std::string& fault() const { return fault_; }
  // Whether part of a frame has come and the rest not yet.
  bool mid_frame() const { return !pending_.empty(); }
  // Bytes held for the frame under way; never more than one frame.
  size_t held() const { return pending_.size(); }
  void reset();

 private:
  // How much more of the frame under way is needed.
  size_t wanted() const;
  bool check_header();
  Frame take_frame();

  std::string pending_;
  std::string fault_;
};

}  // namespace agw
