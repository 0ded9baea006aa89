// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The operator's own messages: a file of them (VESKA.MAC beside the station
// file, or the one VESKA_MACROS names), one a key on Ctrl-F1 and Ctrl-F3 to
// Ctrl-F10, each with a label for the help box. A line of the file:
//
//   CTRL-F3 [EXCH] <CALL> UR <RST> <SERIAL> <SERIAL> DE <MYCALL> K
//
// Fields in angle brackets are filled when the message is sent; <TX> and
// <RX> switch as F10 and F8 do, <CR> starts a new line. The format is in
// veska(5).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kMessageKeys = 10;  // Ctrl-F1 to Ctrl-F10, Ctrl-F2 never
inline constexpr int kMessageLabelWidth = 8;  // what the help box shows
inline constexpr size_t kMessageTextMax = 240;
inline constexpr size_t kMessageFileMax = 16384;

struct Message {
  std::string label;
  std::string text;  // as written, fields unfilled; empty for no message
};

struct MessageFile {
  std::array<Message, kMessageKeys> keys;  // [n - 1] is Ctrl-Fn's
  std::vector<std::string> problems;  // "LINE 3: ...", one a line refused
};

// The file's text read: every line that is a message, and why each other
// one (not blank, no comment) is not.
MessageFile parse_messages(std::string_view text);

// One piece of a message as it is sent: text, or a switch.
struct MessagePiece {
  enum Kind { kText, kTransmit, kReceive, kLineEnd };
  Kind kind = kText;
  std::string text;
};
// The values of the fields when a message is sent.
struct MessageFields {
  std::string call, mycall, name, qth, hisname, rst, serial, utc, date, freq, mode;
};
// `text` with its fields filled from `fields`, cut into the pieces that go
// out in order. An unknown field stays as written, and is added to
// `unknown` (once each).
std::vector<MessagePiece> fill_message(std::string_view text, const MessageFields& fields,
                                       std::vector<std::string>& unknown);

// Reads the operator's messages at start-up: `path` when VESKA_MACROS names
// one (a missing file is then a problem), else VESKA.MAC when there is one.
// Gives the help box its labels. False with what is wrong with the file in
// `problem`, for the operator to see once the screen is up.
bool load_messages(const char* path, std::string& problem);
// Ctrl-F`n`'s message sent, in transmit mode, TEXT OUT showing it; a key
// without a message says so in the bottom frame line.
int send_message(int n);
