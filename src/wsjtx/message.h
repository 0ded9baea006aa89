// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The UDP messages of WSJT-X, the protocol the shack's loggers listen to
// (GridTracker, JTAlert, Log4OM, QLog, CQRlog, N1MM Logger+): each datagram
// is a QDataStream, big-endian, that opens with the magic number, the
// schema number, the message type and the sender's id. Plain code over
// bytes: the encoders build whole datagrams, the decoder reads one and
// says why when it refuses it.
//
// Encodings used (QDataStream as of Qt 5.4, schema 3; schema 2 writes the
// same for these types):
//   quint32, quint64  big-endian
//   bool, quint8      one byte
//   utf8              quint32 length and the bytes; 0xffffffff is a null
//                     string, read as empty
//   QDateTime         qint64 Julian day, quint32 ms since midnight,
//                     quint8 kind of time (0 local, 1 UTC, 2 offset from UTC
//                     with a qint32 of seconds, 3 a time zone)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wsjtx {

inline constexpr std::uint32_t kMagic = 0xADBCCBDA;
// The schemas spoken: 2 and 3 (1 is a broken one no program sends now).
inline constexpr std::uint32_t kLowestSchema = 2;
inline constexpr std::uint32_t kSchema = 3;
// A heartbeat is due every kPulseSeconds; a peer silent for longer is gone.
inline constexpr int kPulseSeconds = 15;

// The longest text field taken from a peer, and the longest ADIF text.
inline constexpr std::uint32_t kMaxText = 256;
inline constexpr std::uint32_t kMaxAdif = 16384;

enum class Type : std::uint32_t {
  kHeartbeat = 0,
  kStatus = 1,
  kQsoLogged = 5,
  kClose = 6,
  kLoggedAdif = 12,
  // VESKA's own, for the stations of a site: WSJT-X's servers and the
  // loggers skip a type they do not know, so these reach VESKA alone.
  kSiteAsk = 0x56534B41,  // "VSKA": a station that joins asks what its peers have logged
  kSiteContact = 0x56534B43,  // "VSKC": one contact of the sender's own log, as QSO Logged holds it
};

// A moment in UTC: the calendar date and the milliseconds since midnight.
struct DateTime {
  int year = 0, month = 0, day = 0;
  std::uint32_t ms = 0;
};

struct Heartbeat {
  std::uint32_t max_schema = kSchema;
  std::string version, revision;
};

// The fields of Status that a station without a decoder fills; the rest
// are sent empty, zero, or "not applicable".
struct Status {
  std::uint64_t dial_hz = 0;
  std::string mode, dx_call, de_call, de_grid, sub_mode;
  bool transmitting = false;
};

struct QsoLogged {
  DateTime time_off;
  std::string dx_call, dx_grid;
  std::uint64_t tx_hz = 0;
  std::string mode, report_sent, report_received, tx_power, comments, name;
  DateTime time_on;
  std::string operator_call, my_call, my_grid, exchange_sent, exchange_received;
};

// Whole datagrams from `id`, written in `schema`.
std::string encode_heartbeat(std::string_view id, std::uint32_t schema, const Heartbeat& heartbeat);
std::string encode_status(std::string_view id, std::uint32_t schema, const Status& status);
std::string encode_qso_logged(std::string_view id, std::uint32_t schema, const QsoLogged& qso);
std::string encode_close(std::string_view id, std::uint32_t schema);
std::string encode_logged_adif(std::string_view id, std::uint32_t schema, std::string_view adif);
// The asker's contest (VESKA_CONTEST, "" for none): only a peer of the
// same contest answers.
std::string encode_site_ask(std::string_view id, std::uint32_t schema, std::string_view contest);
std::string encode_site_contact(std::string_view id, std::uint32_t schema, const QsoLogged& qso);

// Why a datagram was refused.
enum class Fault {
  kNone,
  kBadMagic,  // not this protocol
  kUnknownSchema,  // a schema outside kLowestSchema..kSchema
  kTruncated,  // a field, or a length, runs past the end of the datagram
  kOversize,  // a text longer than kMaxText (kMaxAdif for ADIF)
  kBadField,  // a value no sender writes (a time zone, a time past midnight)
};
const char* fault_name(Fault fault);

// One datagram read back. The body is read for Heartbeat, QSO Logged,
// Logged ADIF and the site's two; any other type is left at its header. Fields a newer schema
// appends after the known ones are skipped; fields an older sender did not
// yet write (the heartbeat's, the exchanges of QSO Logged) may be missing
// as a whole, never cut in the middle.
struct Message {
  std::uint32_t schema = 0;
  std::uint32_t type = 0;
  std::string id;
  Heartbeat heartbeat;
  QsoLogged qso;  // QSO Logged's, or a site contact's
  std::string adif;
  std::string contest;  // a site ask's
};
Fault decode(std::string_view datagram, Message& message);

}  // namespace wsjtx
