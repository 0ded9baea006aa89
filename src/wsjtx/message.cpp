// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The WSJT-X datagrams written and read, field by field.
#include "wsjtx/message.h"

#include <cstddef>
#include <limits>

namespace wsjtx {

namespace {

// Turns messages into WSJT-X datagrams and back. Each encoder makes a Writer, which puts down the
// magic, schema, type and id, then appends its fields in wire order. decode() reads the same
// header through a Reader and picks the body by type. The Reader keeps its first fault, and from
// then on its reads yield zero or empty values without moving, so the body readers run straight
// through and the fault is looked at once, at the end.
constexpr std::uint32_t kNullText = 0xFFFFFFFF;
constexpr std::int64_t kNullDay = std::numeric_limits<std::int64_t>::min();
constexpr std::uint32_t kMsPerDay = 86400000;
constexpr std::uint8_t kUtc = 1;
// Julian days from 1 January 4713 BC to 31 December 9999.
constexpr std::int64_t kLastDay = 5373484;

// Counts the year from March, so that a leap day comes last: a is 1 for January and February,
// which belong to the year before. For 1 January 2000, a = 1, y = 6799 and m = 10, and the sum is
// 2451545.
std::int64_t julian_day(const DateTime& when) {
  const std::int64_t a = (14 - when.month) / 12;
  const std::int64_t y = when.year + 4800 - a;
  const std::int64_t m = when.month + 12 * a - 3;
  return when.day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

// The inverse of julian_day(): b counts centuries, d years within the century and m months from
// March. 2451545 gives b = 67, d = 99, e = 306 and m = 10, which is 1 January 2000. The divisions
// truncate toward zero, so the caller checks that the day is in range first.
void from_julian_day(std::int64_t jd, DateTime& when) {
  const std::int64_t a = jd + 32044;
  const std::int64_t b = (4 * a + 3) / 146097;
  const std::int64_t c = a - 146097 * b / 4;
  const std::int64_t d = (4 * c + 3) / 1461;
  const std::int64_t e = c - 1461 * d / 4;
  const std::int64_t m = (5 * e + 2) / 153;
  when.day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
  when.month = static_cast<int>(m + 3 - 12 * (m / 10));
  when.year = static_cast<int>(100 * b + d - 4800 + m / 10);
}

// The fields carry no tags or padding, so the order of the calls is the message's layout. take()
// moves the buffer out and comes last.
class Writer {
 public:
  Writer(Type type, std::string_view id, std::uint32_t schema) {
    u32(kMagic);
    u32(schema);
    u32(static_cast<std::uint32_t>(type));
    text(id);
  }
  Writer& u8(std::uint8_t value) {
    bytes_.push_back(static_cast<char>(value));
    return *this;
  }
  Writer& u32(std::uint32_t value) { return big_endian(value, 4); }
  Writer& u64(std::uint64_t value) { return big_endian(value, 8); }
  Writer& flag(bool value) { return u8(value ? 1 : 0); }
  // The length counts bytes. An empty value is written with length 0, not as the null text, though
  // the Reader returns an empty string for both.
  Writer& text(std::string_view value) {
    u32(static_cast<std::uint32_t>(value.size()));
    bytes_.append(value);
    return *this;
  }
  // A date-time as Qt's QDateTime streams it, in UTC; a zero year writes its
  // null date-time.
  Writer& qdatetime(const DateTime& when) {
    // Either form takes 13 bytes: 8 for the day, 4 for the milliseconds and 1 for the time spec.
    if (when.year == 0) {
      big_endian(static_cast<std::uint64_t>(kNullDay), 8);
      u32(kNullText);
    } else {
      big_endian(static_cast<std::uint64_t>(julian_day(when)), 8);
      u32(when.ms);
    }
    return u8(kUtc);
  }
  std::string take() { return std::move(bytes_); }

 private:
  Writer& big_endian(std::uint64_t value, int size) {
    // Highest byte first: u32(300) appends 00 00 01 2C.
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) bytes_.push_back(static_cast<char>(value >> shift));
    return *this;
  }
  std::string bytes_;
};

// Holds only a view, so the datagram must outlive it; text() returns copies. pos_ moves in take()
// alone and never passes the end.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  Fault fault() const { return fault_; }
  bool at_end() const { return pos_ == bytes_.size(); }
  bool ok() const { return fault_ == Fault::kNone; }

  std::uint64_t number(int size) {
    if (!take(static_cast<std::size_t>(size))) return 0;
    std::uint64_t value = 0;
    // take() has already moved pos_ past the number, so its bytes lie behind it.
    for (int i = 0; i < size; ++i) value = value << 8 | static_cast<unsigned char>(bytes_[pos_ - size + i]);
    return value;
  }
  std::uint8_t u8() { return static_cast<std::uint8_t>(number(1)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(number(4)); }
  std::uint64_t u64() { return number(8); }
  bool flag() { return u8() != 0; }

  std::string text(std::uint32_t limit = kMaxText) {
    const std::uint32_t length = u32();
    if (!ok() || length == kNullText) return {};
    // Tested before take(), so an excessive length is reported as oversize even when the datagram
    // is also too short for it.
    if (length > limit) return fail(Fault::kOversize), std::string();
    if (!take(length)) return {};
    return std::string(bytes_.substr(pos_ - length, length));
  }

  DateTime qdatetime() {
    DateTime when;
    const auto day = static_cast<std::int64_t>(u64());
    const std::uint32_t ms = u32();
    const std::uint8_t time_spec = u8();
    // Only time spec 2 is followed by an offset, in signed seconds; reading one for the others
    // would eat into the next field.
    std::int64_t offset_s = time_spec == 2 ? static_cast<std::int32_t>(u32()) : 0;
    if (!ok()) return when;
    if (time_spec > 2) return fail(Fault::kBadField), when;  // time zones are not written by senders
    // Must come before the range check, which would refuse this negative day as a bad field.
    if (day == kNullDay) return when;  // a null date-time: unknown
    if (day < 0 || day > kLastDay || ms >= kMsPerDay) return fail(Fault::kBadField), when;
    // An offset from UTC is taken back to UTC, across midnight if need be.
    std::int64_t utc_ms = static_cast<std::int64_t>(ms) - offset_s * 1000;
    // 00:30 at an offset of +3600 s is 1,800,000 - 3,600,000 = -1,800,000 ms; one turn of the
    // first loop makes it 84,600,000, 23:30 the day before. A 32-bit offset spans under 25,000
    // days, which bounds the loops.
    std::int64_t jd = day;
    while (utc_ms < 0) utc_ms += kMsPerDay, --jd;
    while (utc_ms >= kMsPerDay) utc_ms -= kMsPerDay, ++jd;
    // The offset may have carried a valid day past either end of the range.
    if (jd < 0 || jd > kLastDay) return fail(Fault::kBadField), when;
    from_julian_day(jd, when);
    when.ms = static_cast<std::uint32_t>(utc_ms);
    return when;
  }

  // The first fault wins, since later ones may only follow from it.
  void fail(Fault fault) {
    if (ok()) fault_ = fault;
  }

 private:
  bool take(std::size_t size) {
    if (!ok()) return false;
    // Compares with what is left instead of adding to pos_, which could overflow; the subtraction
    // cannot, as pos_ is at most the size.
    if (bytes_.size() - pos_ < size) {
      fail(Fault::kTruncated);
      return false;
    }
    pos_ += size;
    return true;
  }
  std::string_view bytes_;
  std::size_t pos_ = 0;
  Fault fault_ = Fault::kNone;
};

void read_heartbeat(Reader& in, Heartbeat& heartbeat) {
  // A sender of schema 2 may stop after the id: it speaks schema 2 at most.
  heartbeat.max_schema = 2;
  // Ending between fields is allowed, ending inside one is not: two stray bytes here make at_end()
  // false and u32() report a truncated datagram.
  if (in.at_end()) return;
  heartbeat.max_schema = in.u32();
  if (in.at_end()) return;
  heartbeat.version = in.text();
  if (in.at_end()) return;
  heartbeat.revision = in.text();
}

// The order here is the layout and must match write_qso_logged(); a change to one needs the same
// change in the other.
void read_qso_logged(Reader& in, QsoLogged& qso) {
  qso.time_off = in.qdatetime();
  qso.dx_call = in.text();
  qso.dx_grid = in.text();
  qso.tx_hz = in.u64();
  qso.mode = in.text();
  qso.report_sent = in.text();
  qso.report_received = in.text();
  qso.tx_power = in.text();
  qso.comments = in.text();
  qso.name = in.text();
  qso.time_on = in.qdatetime();
  qso.operator_call = in.text();
  qso.my_call = in.text();
  qso.my_grid = in.text();
  // The exchanges came later to the message: an older sender ends here.
  if (in.at_end()) return;
  // The exchanges come as a pair: a datagram that ends after the first is truncated.
  qso.exchange_sent = in.text();
  qso.exchange_received = in.text();
}

}  // namespace

namespace {

// Writes both exchanges even when they are empty, so these datagrams always have the longer form.
void write_qso_logged(Writer& out, const QsoLogged& qso) {
  out.qdatetime(qso.time_off).text(qso.dx_call).text(qso.dx_grid).u64(qso.tx_hz).text(qso.mode);
  out.text(qso.report_sent).text(qso.report_received).text(qso.tx_power).text(qso.comments).text(qso.name);
  out.qdatetime(qso.time_on).text(qso.operator_call).text(qso.my_call).text(qso.my_grid);
  out.text(qso.exchange_sent).text(qso.exchange_received);
}

}  // namespace

std::string encode_heartbeat(std::string_view id, std::uint32_t schema, const Heartbeat& heartbeat) {
  Writer out(Type::kHeartbeat, id, schema);
  out.u32(heartbeat.max_schema).text(heartbeat.version).text(heartbeat.revision);
  return out.take();
}

// What Status does not hold is filled with fixed values, because dropping a field would shift all
// that follow. decode() reads no body for this type, only the header.
std::string encode_status(std::string_view id, std::uint32_t schema, const Status& status) {
  constexpr std::uint32_t kNotApplicable = 0xFFFFFFFF;
  Writer out(Type::kStatus, id, schema);
  out.u64(status.dial_hz).text(status.mode).text(status.dx_call).text("").text("");  // report, Tx mode
  out.flag(status.transmitting).flag(status.transmitting).flag(false);  // Tx enabled, transmitting, decoding
  out.u32(0).u32(0);  // Rx and Tx audio offsets
  out.text(status.de_call).text(status.de_grid).text("").flag(false);  // DX grid, watchdog
  out.text(status.sub_mode).flag(false).u8(0);  // fast mode, special operation
  out.u32(kNotApplicable).u32(kNotApplicable).text("");  // tolerance, T/R period, configuration
  return out.take();
}

std::string encode_qso_logged(std::string_view id, std::uint32_t schema, const QsoLogged& qso) {
  Writer out(Type::kQsoLogged, id, schema);
  write_qso_logged(out, qso);
  return out.take();
}

std::string encode_site_ask(std::string_view id, std::uint32_t schema, std::string_view contest) {
  Writer out(Type::kSiteAsk, id, schema);
  out.text(contest);
  return out.take();
}

// The body is the one encode_qso_logged() writes; only the type tells them apart.
std::string encode_site_contact(std::string_view id, std::uint32_t schema, const QsoLogged& qso) {
  Writer out(Type::kSiteContact, id, schema);
  write_qso_logged(out, qso);
  return out.take();
}

std::string encode_close(std::string_view id, std::uint32_t schema) { return Writer(Type::kClose, id, schema).take(); }

// No limit is applied here, but decode() refuses a text above kMaxAdif as oversize.
std::string encode_logged_adif(std::string_view id, std::uint32_t schema, std::string_view adif) {
  Writer out(Type::kLoggedAdif, id, schema);
  out.text(adif);
  return out.take();
}

const char* fault_name(Fault fault) {
  switch (fault) {
    case Fault::kNone: return "none";
    case Fault::kBadMagic: return "bad magic";
    case Fault::kUnknownSchema: return "unknown schema";
    case Fault::kTruncated: return "truncated";
    case Fault::kOversize: return "oversize";
    case Fault::kBadField: return "bad field";
  }
  return "?";
}

// Clears the message first, so that nothing from an earlier datagram remains. After a fault it may
// be partly filled, so the result must be checked before the fields are used.
Fault decode(std::string_view datagram, Message& message) {
  message = Message{};
  Reader in(datagram);
  const std::uint32_t magic = in.u32();
  // A datagram of under 4 bytes reads as 0 with the fault set; testing ok() first lets it count as
  // truncated, not as bad magic. The schema check below does the same.
  if (in.ok() && magic != kMagic) return Fault::kBadMagic;
  message.schema = in.u32();
  if (in.ok() && (message.schema < kLowestSchema || message.schema > kSchema)) return Fault::kUnknownSchema;
  message.type = in.u32();
  message.id = in.text();
  if (!in.ok()) return in.fault();
  switch (static_cast<Type>(message.type)) {
    case Type::kHeartbeat: read_heartbeat(in, message.heartbeat); break;
    case Type::kQsoLogged:
    case Type::kSiteContact: read_qso_logged(in, message.qso); break;
    case Type::kSiteAsk: message.contest = in.text(); break;
    case Type::kLoggedAdif: message.adif = in.text(kMaxAdif); break;
    // A type without a body reader is no fault: the caller gets the schema, the raw type number
    // and the id.
    default: break;
  }
  // Bytes left over after the known fields are not looked at, so a longer message still decodes.
  return in.fault();
}

}  // namespace wsjtx
