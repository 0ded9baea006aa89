// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "network/station_net.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <deque>
#include <string_view>

#include "contact/qso_record.h"
#include "export/export.h"
#include "host/power_on.h"
#include "host/time_scale.h"
#include "host/udp.h"
#include "logbook/log.h"
#include "network/reported.h"
#include "network/site.h"
#include "network/worked.h"
#include "pk232/mode.h"
#include "screen/notices.h"
#include "station/station_data.h"
#include "ts440/rig.h"
#include "wsjtx/message.h"

namespace {

// What a Status carries, to tell when it has changed.
struct Shown {
  std::string freq, mode, call;
  int ptt = -1;
  // Compares every member, so a member added here also makes a new Status go out when it changes.
  bool operator==(const Shown&) const = default;
};

struct Received {
  // own: our datagrams back from the group; logger: a unicast logger's
  // answers, which carry our id.
  unsigned long contacts = 0, ignored = 0, own = 0, logger = 0;
  // Indexed by the value of wsjtx::Fault, so each value must stay below 6; network_stop() loops to
  // the same bound.
  unsigned long faults[6] = {};
};

struct Network {
  network::WorkedBefore worked;
  std::string id;
  std::uint32_t schema = wsjtx::kSchema;
  Shown status_sent;
  char seen_call[sizeof qso_rec.call] = {};  // the QSO call the notice was made for
  bool worked_news = true;  // a contact came: the notice is made again
  Received received;
  network::Telling telling;  // the own contacts, to a station of the site that asked
  bool asked = false;  // a station asked before the log was read
  bool sends_failing = false;  // the group is away: ask again once it is back
};

// For the whole run; network_stop ends a reading of the log still going.
host::PoweredOn<Network> the_network;

Network& net() { return the_network.part; }

// " 7040.000" (kHz) in hertz; 0 when the rig has not reported.
std::uint64_t hertz(std::string_view khz) {
  long long hz = 0;
  return exports::parse_khz(exports::trim(khz), hz) ? static_cast<std::uint64_t>(hz) : 0;
}

std::string trimmed(const char* field, std::size_t width) {
  return std::string(exports::trim(std::string_view(field, strnlen(field, width))));
}

void ask_the_site() {
  host::udp_send(wsjtx::encode_site_ask(net().id, net().schema, adif_contest != nullptr ? adif_contest : ""));
}

// Every datagram but the paced telling: a group that could not be reached
// and now can is asked again for what was logged meanwhile.
void send(const std::string& datagram) {
  Network& n = net();
  const bool went = host::udp_send(datagram);
  if (!host::udp_is_group()) return;
  if (!went) n.sends_failing = true;
  if (went && n.sends_failing) {
    n.sends_failing = false;
    ask_the_site();
  }
}

void send_heartbeat() {
  wsjtx::Heartbeat heartbeat;
  heartbeat.version = VESKA_VERSION;
  send(wsjtx::encode_heartbeat(net().id, net().schema, heartbeat));
}

void send_status(const Shown& now) {
  wsjtx::Status status;
  status.dial_hz = hertz(now.freq);
  const exports::ModeNames* row = exports::find_mode(now.mode);
  status.mode = row != nullptr && *row->adif_mode != '\0' ? row->adif_mode : now.mode;
  status.sub_mode = row != nullptr ? row->adif_submode : "";
  status.dx_call = now.call;
  status.de_call = exports::station_call(my_call);
  status.de_grid = station_grid;
  status.transmitting = now.ptt == 1;
  send(wsjtx::encode_status(net().id, net().schema, status));
}

wsjtx::DateTime wsjtx_time_of(const exports::Date& date, int minutes) {
  return {date.year, date.month, date.day, static_cast<std::uint32_t>(minutes) * 60000u};
}

// A contact of the own log as QSO Logged tells it.
wsjtx::QsoLogged qso_of(const exports::Contact& contact) {
  wsjtx::QsoLogged qso;
  qso.time_off = wsjtx_time_of(contact.off_date(), contact.off_minutes);
  qso.time_on = wsjtx_time_of(contact.on_date, contact.on_minutes);
  qso.dx_call = contact.call;
  qso.tx_hz = static_cast<std::uint64_t>(contact.freq_hz);
  const exports::ModeNames* row = exports::find_mode(contact.mode);
  qso.mode = row != nullptr && *row->adif_mode != '\0' ? row->adif_mode : contact.mode;
  qso.report_sent = contact.rst_sent;
  qso.report_received = contact.rst_rcvd;
  qso.tx_power = exports::power_watts(contact.power);
  qso.comments = contact.comments;
  qso.name = contact.name;
  qso.my_call = exports::station_call(my_call);
  qso.my_grid = station_grid;
  qso.operator_call = station_operator;
  qso.exchange_received = contact.contest;
  return qso;
}

void send_logged(const exports::Contact& contact) {
  send(wsjtx::encode_qso_logged(net().id, net().schema, qso_of(contact)));
  // The header and record the ADIF copy of the log would get.
  const std::string adif = exports::adif_header(exports::utc_timestamp(std::time(nullptr))) + adif_copy_record(contact);
  send(wsjtx::encode_logged_adif(net().id, net().schema, adif));
}

// The next own contact for the site, from the poll at the telling's pace.
bool tell_next(std::string& datagram) {
  Network& n = net();
  if (!n.worked.ready()) return false;
  std::deque<QsoRecord>& kept = n.worked.kept();
  for (std::size_t index; n.telling.next(kept.size(), index);) {
    exports::Contact contact;
    std::string why;
    if (!exports::read_record(kept[index], 0, contact, why)) continue;
    wsjtx::QsoLogged qso = qso_of(contact);
    qso.mode = contact.mode;  // the log's own name, which says more than ADIF's mode
    datagram = wsjtx::encode_site_contact(n.id, n.schema, qso);
    return true;
  }
  return false;
}

// A station of the site asks: one of the same contest is told.
void asked(const wsjtx::Message& message) {
  Network& n = net();
  if (!host::udp_is_group() || message.contest != (adif_contest != nullptr ? adif_contest : "")) return;
  if (!n.worked.ready()) {
    n.asked = true;  // told once the log is read
    return;
  }
  n.telling.ask(n.worked.kept().size());
  host::udp_paced_wake();
}

// A datagram from the network, taken in the poll.
void receive(std::string_view datagram) {
  Network& n = net();
  wsjtx::Message message;
  const wsjtx::Fault fault = wsjtx::decode(datagram, message);
  if (fault != wsjtx::Fault::kNone) {
    ++n.received.faults[static_cast<int>(fault)];
    return;
  }
  const auto type = static_cast<wsjtx::Type>(message.type);
  // A logger's answer to our heartbeat names the schema both speak: only a
  // unicast logger's (the socket takes no one else's), never a group's.
  const bool group = host::udp_is_group();
  if (type == wsjtx::Type::kHeartbeat && !group) n.schema = std::min(message.schema, wsjtx::kSchema);
  if (message.id == n.id) {
    ++(group ? n.received.own : n.received.logger);
    return;
  }
  if (type == wsjtx::Type::kSiteAsk) {
    asked(message);
    return;
  }
  network::Worked worked;
  bool taken = false;
  if (type == wsjtx::Type::kQsoLogged) taken = network::reported_by_qso_logged(message.qso, worked);
  if (type == wsjtx::Type::kSiteContact) taken = network::reported_by_site_contact(message.qso, worked);
  if (type == wsjtx::Type::kLoggedAdif) taken = network::reported_by_adif(message.adif, worked);
  if (!taken) {
    ++n.received.ignored;
    return;
  }
  // One contact reported twice (QSO Logged and Logged ADIF) is one taken.
  if (!n.worked.add_reported(worked, message.id)) return;
  ++n.received.contacts;
  n.worked_news = true;
}

// The notice for the QSO call, on the band and in the mode the contact
// started with.
void show_worked() {
  Network& n = net();
  n.worked_news = false;
  std::memcpy(n.seen_call, qso_rec.call, sizeof n.seen_call);
  const std::string call = trimmed(qso_rec.call, sizeof qso_rec.call);
  if (call.empty()) {
    set_notice(NoticeKind::kWorked, nullptr);
    return;
  }
  const std::uint8_t mode = network::stored_mode(trimmed(qso_rec.mode, sizeof qso_rec.mode));
  const std::uint64_t hz = hertz(trimmed(qso_rec.freq, sizeof qso_rec.freq));
  const std::uint8_t band = hz != 0 ? network::band_of_hz(static_cast<long long>(hz)) : 0;
  set_notice_forms(NoticeKind::kWorked, n.worked.table().notice(call, band, mode));
}

}  // namespace

bool network_start(std::string& error) {
  Network& n = net();
  if (!host::udp_open(error)) return false;
  // On a group, the own contacts a station that joins is told are kept.
  int since_date = 0, since_minute = 0;
  if (host::udp_is_group()) network::told_since(std::time(nullptr), since_date, since_minute);
  n.worked.start(log_path, since_date, since_minute);
  if (!host::udp_is_open()) return true;
  n.id = host::udp_instance_id();
  if (n.id.empty()) n.id = "VESKA-" + exports::station_call(my_call);
  host::udp_on_datagram(receive);
  host::udp_every(host::scaled(std::chrono::seconds(wsjtx::kPulseSeconds)), send_heartbeat);
  host::udp_paced(network::kToldPerSecond, tell_next);
  send_heartbeat();
  if (host::udp_is_group()) ask_the_site();
  return true;
}

void network_service() {
  Network& n = net();
  if (n.worked_news || std::strncmp(n.seen_call, qso_rec.call, sizeof n.seen_call) != 0) {
    // Only a call that changes, or news while one is set, costs a look-up.
    if (n.seen_call[0] == '\0' && qso_rec.call[0] == '\0') n.worked_news = false;
    else show_worked();
  }
  if (!host::udp_is_open()) return;
  if (n.asked && n.worked.ready()) {
    n.asked = false;
    n.telling.ask(n.worked.kept().size());
    host::udp_paced_wake();
  }
  Shown now{trimmed(rig_freq, sizeof rig_freq), current_mode_name(), trimmed(qso_rec.call, sizeof qso_rec.call),
            rig_ptt};
  if (now == n.status_sent) return;
  n.status_sent = now;
  send_status(now);
}

void network_contact_logged(const QsoRecord& record) {
  network::Worked worked;
  if (network::worked_from_record(record, worked)) {
    net().worked.add(worked);
    net().worked_news = true;
    if (host::udp_is_group()) {  // for a station that joins later
      std::deque<QsoRecord>& kept = net().worked.kept();
      if (kept.size() >= network::kMostKeptContacts) kept.pop_front();
      kept.push_back(record);
    }
  }
  exports::Contact contact;
  std::string why;
  if (!exports::read_record(record, 0, contact, why)) return;
  if (host::udp_is_open()) send_logged(contact);
}

std::string network_stop() {
  Network& n = net();
  n.worked.stop();
  if (!host::udp_is_open()) return {};
  send(wsjtx::encode_close(n.id, n.schema));
  const host::UdpCounts counts = host::udp_counts();
  const bool group = host::udp_is_group();
  host::udp_close();
  std::string line = "veska: network: " + std::to_string(counts.sent) + " datagrams sent, " +
                     std::to_string(counts.dropped) + " dropped; " + std::to_string(counts.received) +
                     " received: " + std::to_string(n.received.contacts) + " contacts taken, " +
                     (group ? std::to_string(n.received.own) + " our own, "
                            : std::to_string(n.received.logger) + " from the logger, ") +
                     std::to_string(n.received.ignored) + " ignored";
  for (int f = 1; f < 6; ++f)
    if (n.received.faults[f] != 0)
      line += ", " + std::to_string(n.received.faults[f]) + " " + wsjtx::fault_name(static_cast<wsjtx::Fault>(f));
  return line + "\n";
}
