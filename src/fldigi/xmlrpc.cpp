// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "fldigi/xmlrpc.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace fldigi {
namespace {

// Deeper than any answer fldigi gives (a fault's struct is six deep).
constexpr int kDeepest = 32;

// Only these three marks are replaced, as the result goes between tags and not into an attribute,
// where quotes would matter too.
std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      default: out += c;
    }
  }
  return out;
}

// The server's own words as they may be shown (on standard error too, the
// operator's terminal): printable ASCII, anything else a question mark.
std::string shown(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c < ' ' || c > '~') c = '?';
  return out;
}

// Each type carries its content in `text`. Base64 holds raw bytes there and is encoded here; kNil
// and kOther have no form of their own and go out as strings.
std::string encode_value(const Value& value) {
  switch (value.type) {
    case Value::Type::kInt: return "<i4>" + value.text + "</i4>";
    case Value::Type::kBool: return "<boolean>" + value.text + "</boolean>";
    case Value::Type::kDouble: return "<double>" + value.text + "</double>";
    case Value::Type::kBase64: return "<base64>" + encode_base64(value.text) + "</base64>";
    default: return "<string>" + escaped(value.text) + "</string>";
  }
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// XML-RPC spells its integer both "i4" and "int". The match is exact, case included.
Value::Type type_named(std::string_view name) {
  if (name == "string") return Value::Type::kString;
  if (name == "i4" || name == "int") return Value::Type::kInt;
  if (name == "boolean") return Value::Type::kBool;
  if (name == "double") return Value::Type::kDouble;
  if (name == "base64") return Value::Type::kBase64;
  if (name == "nil") return Value::Type::kNil;
  return Value::Type::kOther;  // array, struct, dateTime.iso8601, anything else
}

}  // namespace

// The body is built first because Content-Length must count its bytes after escaping and base64.
std::string encode_call(const std::string& host, std::string_view method, const std::vector<Value>& params) {
  std::string body = "<?xml version=\"1.0\"?>\n<methodCall><methodName>" + escaped(method) + "</methodName><params>";
  for (const Value& param : params) body += "<param><value>" + encode_value(param) + "</value></param>";
  body += "</params></methodCall>\n";
  return "POST /RPC2 HTTP/1.1\r\nHost: " + host +
         "\r\nUser-Agent: veska\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// Three bytes become four letters of six bits each, '=' standing for a missing byte. "Hi" (0x48
// 0x69) gives n = 0x486900, the indexes 18, 6 and 36, and so "SGk=".
std::string encode_base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

// Anything outside the alphabet is skipped, line breaks and '=' included. "SGk=" leaves 12 bits
// after 'G', of which the top 8 are 'H'; 'k' completes 'i', and the last 2 bits are dropped as
// padding.
std::string decode_base64(std::string_view text) {
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else continue;
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// ---- The XML of an answer ---------------------------------------------------

// What expat reports, kept as the answer's value: the first value under
// params/param, or a fault's faultString. Nested values (arrays, structs)
// count as kOther and keep no text.
struct ReplyReader::Xml {
  XML_Parser parser = nullptr;
  std::vector<std::string> path;  // the open elements
  bool root_seen = false;
  bool fault = false;
  bool has_value = false;
  Value value;
  std::string member_name;
  std::string fault_string;
  // Points into value, member_name or fault_string of this same object, or is null when text is to
  // be ignored.
  std::string* collecting = nullptr;  // where character data goes
  std::string error;

  // Naming UTF-8 here overrides any encoding the answer declares. The user data is this object's
  // address, which the static handlers cast back, so an Xml must stay where it was made.
  Xml() : parser(XML_ParserCreate("UTF-8")) {
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &Xml::on_start, &Xml::on_end);
    XML_SetCharacterDataHandler(parser, &Xml::on_text);
    // No document type: no entities of the server's own.
    XML_SetStartDoctypeDeclHandler(parser, &Xml::on_doctype);
  }
  ~Xml() { XML_ParserFree(parser); }
  Xml(const Xml&) = delete;
  Xml& operator=(const Xml&) = delete;

  // The first reason is kept, as expat may still make a callback after a stop. XML_FALSE makes the
  // stop final: XML_Parse then returns an error, and feed_body or finish_body reports `error`.
  void stop(std::string why) {
    if (error.empty()) error = std::move(why);
    XML_StopParser(parser, XML_FALSE);
  }

  // Whether the open elements from the root are `names`, and then `more`
  // of any name.
  bool at(std::initializer_list<const char*> names, size_t more = 0) const {
    // Comparing the lengths first also keeps std::equal within `path`, of which it is given only
    // the start.
    if (path.size() != names.size() + more) return false;
    return std::equal(names.begin(), names.end(), path.begin(),
                      [](const char* a, const std::string& b) { return b == a; });
  }

  void start(const std::string& name) {
    if (path.empty()) {
      if (root_seen || name != "methodResponse") return stop("not an XML-RPC answer");
      root_seen = true;
    }
    if (path.size() >= kDeepest) return stop("nested too deep");
    path.push_back(name);
    // A child element ends the collecting for its parent, and end() does not resume it, so the
    // white space between tags after a child is lost on purpose.
    collecting = nullptr;
    if (at({"methodResponse", "fault"})) fault = true;
    if (at({"methodResponse", "params", "param", "value"})) {
      if (has_value) return stop("an answer of more than one value");
      has_value = true;
      // Holds unless a type element follows: in "<value> <i4>7</i4></value>" the blank is
      // collected as a string first, then <i4> sets kInt, clears the text and collects "7".
      value = {Value::Type::kString, {}};  // a value with no type is a string
      collecting = &value.text;
    } else if (at({"methodResponse", "params", "param", "value"}, 1)) {
      value.type = type_named(name);
      value.text.clear();
      // Elements deeper inside an array or struct match none of these branches, so their text is
      // ignored as well.
      collecting = value.type == Value::Type::kOther ? nullptr : &value.text;
    } else if (fault && at({"methodResponse", "fault", "value", "struct", "member", "name"})) {
      member_name.clear();
      collecting = &member_name;
    } else if (fault && member_name == "faultString" &&
               (at({"methodResponse", "fault", "value", "struct", "member", "value"}) ||
                at({"methodResponse", "fault", "value", "struct", "member", "value"}, 1))) {
      fault_string.clear();
      collecting = &fault_string;
    }
  }

  void end() {
    if (!path.empty()) path.pop_back();
    collecting = nullptr;
  }

  // Expat may hand over one run of text in several pieces, so they are appended, and the limit is
  // checked on the total before it grows.
  void text(std::string_view data) {
    if (collecting == nullptr) return;
    if (collecting->size() + data.size() > kLongestBody) return stop("a value longer than any answer");
    collecting->append(data);
  }

  static void XMLCALL on_start(void* self, const XML_Char* name, const XML_Char** /*attributes*/) {
    static_cast<Xml*>(self)->start(name);
  }
  static void XMLCALL on_end(void* self, const XML_Char* /*name*/) { static_cast<Xml*>(self)->end(); }
  static void XMLCALL on_text(void* self, const XML_Char* data, int length) {
    static_cast<Xml*>(self)->text(std::string_view(data, static_cast<size_t>(length)));
  }
  static void XMLCALL on_doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<Xml*>(self)->stop("a document type in an answer");
  }
};

// ---- The HTTP answer --------------------------------------------------------

ReplyReader::ReplyReader() = default;
// Defined here, where Xml is a complete type, because destroying xml_ needs its destructor.
ReplyReader::~ReplyReader() = default;

// Only the first failure counts, and a finished answer can no longer fail. keep_alive_ is cleared
// since after a bad answer nobody knows where the next would begin.
void ReplyReader::fail(std::string why) {
  if (state_ != State::kReading) return;
  state_ = State::kFailed;
  error_ = std::move(why);
  keep_alive_ = false;
}

// Returns how many bytes belonged to this answer. One buffer may hold the end of the head, the
// body and more: with 10 body bytes left and 14 given, 10 are taken and 4 are left to the caller.
size_t ReplyReader::feed(std::string_view bytes) {
  size_t used = 0;
  if (!in_body_ && state_ == State::kReading) used = feed_head(bytes);
  if (in_body_ && state_ == State::kReading && used < bytes.size()) {
    size_t take = std::min(body_left_, bytes.size() - used);
    feed_body(bytes.substr(used, take));
    used += take;
  }
  // Stands outside the block above so that a body of length 0 is finished too, though no byte of
  // it ever comes.
  if (in_body_ && state_ == State::kReading && body_left_ == 0) finish_body();
  return used;
}

size_t ReplyReader::feed_head(std::string_view bytes) {
  const size_t before = head_.size();
  // The subtraction cannot wrap: a head past kLongestHead without its blank line has already
  // failed, and feed() then stops coming here. The 4 leave room for the blank line after a head of
  // full length.
  head_.append(bytes.substr(0, std::min(bytes.size(), kLongestHead + 4 - before)));
  const size_t end = head_.find("\r\n\r\n");
  if (end == std::string::npos) {
    if (head_.size() > kLongestHead) fail("an endless HTTP head");
    return head_.size() - before;
  }
  // The search covers the whole head, so a blank line split between two reads is found. With 100
  // bytes held before and the mark at 98, only 2 of the new bytes belong to the head.
  const size_t used = end + 4 - before;
  // Drops the blank line and any body bytes appended with it; feed() passes those on from its own
  // buffer.
  head_.resize(end);
  if (take_head()) in_body_ = true;
  return used;
}

// The status line and the two headers that matter.
bool ReplyReader::take_head() {
  if (head_.rfind("HTTP/1.", 0) != 0) {
    fail("not an HTTP answer");
    return false;
  }
  // HTTP/1.1 keeps the connection unless told otherwise, 1.0 does not; a Connection header below
  // overrides this.
  keep_alive_ = head_.compare(0, 8, "HTTP/1.1") == 0;
  const size_t space = head_.find(' ');
  if (space == std::string::npos || head_.compare(space + 1, 3, "200") != 0) {
    const size_t line_end = head_.find("\r\n");
    // "HTTP/1.1 404 Not Found" is told as "HTTP 404 Not Found". Without a space, npos + 1 wraps to
    // 0, so the length comes out as the whole first line, up to 40 characters.
    fail("HTTP " +
         shown(head_.substr(space == std::string::npos ? 0 : space + 1,
                            std::min<size_t>(40, line_end == std::string::npos ? 40 : line_end - space - 1))));
    return false;
  }
  bool has_length = false;
  size_t start = head_.find("\r\n");
  while (start != std::string::npos) {
    start += 2;
    size_t end = head_.find("\r\n", start);
    const std::string line = head_.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = lower(line.substr(0, colon));
    std::string field = line.substr(colon + 1);
    field.erase(0, field.find_first_not_of(" \t"));
    if (name == "content-length") {
      // At most 12 digits and nothing else, so std::stoull can neither throw nor meet a sign.
      if (field.empty() || field.size() > 12 || !std::all_of(field.begin(), field.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
          })) {
        fail("a Content-Length that is no number");
        return false;
      }
      body_left_ = std::stoull(field);
      has_length = true;
    } else if (name == "connection") {
      keep_alive_ = lower(field).find("close") == std::string::npos;
    }
  }
  if (!has_length) {
    fail("an answer without Content-Length");
    return false;
  }
  // Refused on the header's word, before any of the body is parsed.
  if (body_left_ > kLongestBody) {
    fail("a " + std::to_string(body_left_) + "-byte answer");
    return false;
  }
  xml_ = std::make_unique<Xml>();
  return true;
}

void ReplyReader::feed_body(std::string_view bytes) {
  body_left_ -= bytes.size();
  // A handler's own reason goes before expat's, which would only say that parsing was aborted.
  if (XML_Parse(xml_->parser, bytes.data(), static_cast<int>(bytes.size()), XML_FALSE) != XML_STATUS_OK)
    fail(xml_->error.empty() ? std::string("malformed XML (") + XML_ErrorString(XML_GetErrorCode(xml_->parser)) + ")"
                             : xml_->error);
}

void ReplyReader::finish_body() {
  // The empty last piece tells expat the document is over, so one cut short with elements still
  // open fails here.
  if (XML_Parse(xml_->parser, "", 0, XML_TRUE) != XML_STATUS_OK) {
    fail(xml_->error.empty() ? std::string("malformed XML (") + XML_ErrorString(XML_GetErrorCode(xml_->parser)) + ")"
                             : xml_->error);
    return;
  }
  if (!xml_->fault && !xml_->has_value) {
    fail("an answer with no value");
    return;
  }
  fault_ = xml_->fault;
  if (fault_) {
    value_ = Value::string(xml_->fault_string.substr(0, 200));
  } else {
    value_ = std::move(xml_->value);
    // Decoded only now that the text is whole, as a group of four letters may have come in two
    // pieces.
    if (value_.type == Value::Type::kBase64) value_.text = decode_base64(value_.text);
  }
  state_ = State::kDone;
  xml_.reset();
}

}  // namespace fldigi
