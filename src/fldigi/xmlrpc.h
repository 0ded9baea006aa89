// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// XML-RPC over HTTP/1.1 as fldigi serves it: a call written out, and an
// answer read as it arrives (the HTTP head, a body of Content-Length bytes,
// the XML through expat). Only what fldigi answers is kept: one scalar
// value or a fault. Everything read is bounded: a head, a body and a
// value larger than any fldigi answer end the answer as malformed.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fldigi {

// One parameter or answer of a call.
struct Value {
  enum class Type { kNone, kString, kInt, kBool, kDouble, kBase64, kNil, kOther };
  Type type = Type::kNone;
  std::string text;  // a string's text, a number's digits, base64 decoded
  static Value string(std::string text) { return {Type::kString, std::move(text)}; }
  static Value integer(long long number) { return {Type::kInt, std::to_string(number)}; }
  static Value boolean(bool on) { return {Type::kBool, on ? "1" : "0"}; }
};

// The POST of one call, whole, for `host` (the Host header).
std::string encode_call(const std::string& host, std::string_view method, const std::vector<Value>& params);

// The largest answer taken: fldigi's longest (a second of received text,
// its method list) is far smaller.
inline constexpr size_t kLongestHead = size_t{8} * 1024;
inline constexpr size_t kLongestBody = size_t{1024} * 1024;

// An answer read as its bytes come.
class ReplyReader {
 public:
  enum class State { kReading, kDone, kFailed };
  ReplyReader();
  ~ReplyReader();
  ReplyReader(const ReplyReader&) = delete;
  ReplyReader& operator=(const ReplyReader&) = delete;

  // Takes bytes of the answer; returns how many belong to it (the rest
  // would be the next answer's, which fldigi never sends unasked).
  size_t feed(std::string_view bytes);
  State state() const { return state_; }

  // When done: the value, or a fault with its string.
  bool fault() const { return fault_; }
  const Value& value() const { return value_; }
  // When failed: what was wrong ("no Content-Length", "malformed XML").
  const std::string& error() const { return error_; }
  // Whether the server keeps the connection for the next call.
  bool keeps_alive() const { return keep_alive_; }

 private:
  struct Xml;
  void fail(std::string why);
  size_t feed_head(std::string_view bytes);
  bool take_head();
  void feed_body(std::string_view bytes);
  void finish_body();

  State state_ = State::kReading;
  std::string head_;
  bool in_body_ = false;
  size_t body_left_ = 0;
  bool keep_alive_ = true;
  std::unique_ptr<Xml> xml_;
  bool fault_ = false;
  Value value_;
  std::string error_;
};

// Base64 as XML-RPC carries it; in decoding, characters outside the
// alphabet are skipped.
std::string encode_base64(std::string_view bytes);
std::string decode_base64(std::string_view text);

}  // namespace fldigi
