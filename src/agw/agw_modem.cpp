// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "agw/agw_modem.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <string_view>

#include "agw/connection.h"
#include "agw/frame.h"
#include "host/events.h"
#include "host/power_on.h"
#include "host/time_scale.h"

namespace agw {
namespace {

using namespace std::chrono_literals;

// After D, what was typed goes out first: the server is asked how many
// frames of the link wait, every kDrainPoll, for kDrainTime at most.
constexpr Clock::duration kDrainPoll = 500ms;
constexpr Clock::duration kDrainTime = 30s;
// Bytes for the computer past which the server is read no further.
constexpr size_t kMostWaiting = 4096;

host::PoweredOn<std::function<std::string()>> station_call;

std::string own_call() {
  std::string call = station_call.part ? station_call.part() : std::string();
  call.erase(std::remove(call.begin(), call.end(), ' '), call.end());
  for (char& c : call) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return call;
}

// The other station's text as the controller takes it: printable ASCII,
// each line ended with CR LF (packet ends its lines with CR, some stations
// with CR LF or LF).
std::string as_received(std::string_view data, bool& after_cr) {
  std::string text;
  for (char c : data) {
    if (c == '\r' || (c == '\n' && !after_cr)) text += "\r\n";
    else if (c >= 0x20 && c < 0x7F) text += c;
    after_cr = c == '\r';
  }
  return text;
}

// A call sign from the server as the operator may see it: letters, digits
// and '-' alone.
std::string shown_call(const std::string& call) {
  std::string shown;
  for (char c : call)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') shown += c;
  return shown;
}

// The controller's line for a link the server ended: Dire Wolf's
// "*** DISCONNECTED RETRYOUT With N0BBB" when the other station never
// answered.
std::string why_disconnected(const std::string& data) {
  return data.find("RETRYOUT") != std::string::npos ? "retry count exceeded" : "";
}

class PacketModem final : public pk232::Modem, public Connection::Listener, public host::EventSource {
 public:
  PacketModem(const std::string& address, pk232::ModemEvents& events)
      : events_(events), connection_(address, own_call(), *this) {}
  ~PacketModem() override {
    if (added_) host::remove_event_source(this);
  }
  PacketModem(const PacketModem&) = delete;
  PacketModem& operator=(const PacketModem&) = delete;

  // pk232::Modem: the text modes are not this modem's.
  void set_opmode(pk232::Opmode mode) override { opmode_ = mode; }
  void key(pk232::Opmode) override {}
  bool keyed() const override { return false; }
  std::optional<char> transmit(char) override { return std::nullopt; }
  void end_transmission() override {}
  void unkey() override {}
  bool link_arq(const std::string&) override { return false; }

  void connect(const std::string& call) override;
  void send_line(const std::string& line) override;
  void disconnect() override;

  bool open(std::string& error) override;
  bool up() const override { return connection_.up(); }
  std::string fault() const override;
  std::string waiting_for() const override { return connection_.waiting_for(); }

  // Connection::Listener.
  void connection_up() override {}
  void connection_lost() override;
  void frame(const Frame& frame) override;
  bool has_room() const override { return events_.output_waiting() < kMostWaiting; }

  // EventSource: the drain's timer.
  Clock::time_point deadline() const override { return drain_ ? drain_->next_poll : Clock::time_point::max(); }
  void on_deadline(Clock::time_point now) override;

 private:
  enum class Link { kNone, kConnecting, kUp };
  // A link ended on our side whose typed text is still going out.
  struct Drain {
    std::string call;
    Clock::time_point next_poll;
    Clock::time_point give_up;
  };

  void end_link(const std::string& why);
  void link_frame(const Frame& frame);
  void drained(const Frame& frame);
  void finish_drain();

  pk232::ModemEvents& events_;
  Connection connection_;
  bool added_ = false;
  pk232::Opmode opmode_ = pk232::Opmode::kBaudot;
  Link link_ = Link::kNone;
  std::string link_call_;
  bool sent_on_link_ = false;
  bool after_cr_ = false;
  std::optional<Drain> drain_;
};

bool PacketModem::open(std::string& error) {
  if (!connection_.open(error)) return false;
  if (!added_) host::add_event_source(this);
  added_ = true;
  return true;
}

// At start-up, a server that is not there is told with how to start one,
// and a call sign refused with what AX.25 takes.
std::string PacketModem::fault() const {
  std::string fault = connection_.fault();
  // A name that cannot be looked up is told as a wrong address is.
  if (fault.empty() || !connection_.first_failed() || connection_.unresolved()) return fault;
  if (connection_.reached()) {
    if (!is_ax25_call(connection_.call())) fault += " (AX.25 takes up to six letters and digits, and -0 to -15)";
    return fault;
  }
  const std::string& address = connection_.address();
  return fault + "; start Dire Wolf with its AGW server there (AGWPORT " + address.substr(address.rfind(':') + 1) +
         " in direwolf.conf, then: direwolf -c direwolf.conf)";
}

void PacketModem::connect(const std::string& call) {
  std::string other = call.substr(0, call.find(' '));
  if (other.size() > 2 && other.compare(other.size() - 2, 2, "-0") == 0)
    other.resize(other.size() - 2);  // as the server names it
  if (!connection_.up()) {
    events_.tell("no packet link: Dire Wolf at " + connection_.address() + " is not reached");
    return events_.disconnected("");
  }
  if (!is_ax25_call(other)) {
    events_.tell(other + " is no AX.25 call sign (up to six letters and digits, and -0 to -15)");
    return events_.disconnected("");
  }
  if (drain_ && drain_->call == other) finish_drain();
  link_ = Link::kConnecting;
  link_call_ = other;
  sent_on_link_ = false;
  after_cr_ = false;
  connection_.send(agw::connect(connection_.call(), other));
}

void PacketModem::send_line(const std::string& line) {
  if (link_ != Link::kUp) return;
  connection_.send(text(connection_.call(), link_call_, line + "\r"));
  sent_on_link_ = true;
}

// The controller has ended the link; Dire Wolf ends it once the frames
// already given to it have been taken by the other station.
void PacketModem::disconnect() {
  if (link_ == Link::kNone) return;
  const std::string call = link_call_;
  const bool wait_for_text = link_ == Link::kUp && sent_on_link_;
  link_ = Link::kNone;
  link_call_.clear();
  if (!wait_for_text) {
    connection_.send(agw::disconnect(connection_.call(), call));
    return;
  }
  if (drain_) finish_drain();
  const Clock::time_point now = Clock::now();
  drain_ = Drain{call, now, now + host::scaled(kDrainTime)};
}

void PacketModem::connection_lost() {
  drain_.reset();
  if (link_ != Link::kNone) end_link("");
}

void PacketModem::end_link(const std::string& why) {
  link_ = Link::kNone;
  link_call_.clear();
  events_.disconnected(why);
}

void PacketModem::frame(const Frame& frame) {
  if (frame.kind == 'Y' || frame.kind == 'y') return drained(frame);
  if (link_ != Link::kNone && frame.from == link_call_) return link_frame(frame);
  // Someone connecting to this station: the links are the operator's own,
  // made with F10, and the operator is told of the one refused.
  if (frame.kind == kConnect && (!drain_ || drain_->call != frame.from)) {
    connection_.send(agw::disconnect(connection_.call(), frame.from));
    events_.tell(shown_call(frame.from) + " connected and was disconnected: packet links are made with F10");
  }
}

void PacketModem::link_frame(const Frame& frame) {
  switch (frame.kind) {
    case kConnect:
      if (link_ == Link::kConnecting) {
        link_ = Link::kUp;
        events_.connected();
      }
      break;
    case kData:
      if (link_ == Link::kUp) events_.received(as_received(frame.data, after_cr_));
      break;
    case kDisconnect: end_link(why_disconnected(frame.data)); break;
    default: break;
  }
}

void PacketModem::drained(const Frame& frame) {
  if (!drain_ || frame.to != drain_->call) return;
  if (outstanding_count(frame) == 0) finish_drain();
}

void PacketModem::finish_drain() {
  connection_.send(agw::disconnect(connection_.call(), drain_->call));
  drain_.reset();
}

void PacketModem::on_deadline(Clock::time_point now) {
  if (!drain_ || now < drain_->next_poll) return;
  if (now >= drain_->give_up || !connection_.up()) return finish_drain();
  connection_.send(ask_outstanding(connection_.call(), drain_->call));
  drain_->next_poll = now + host::scaled(kDrainPoll);
}

}  // namespace

void use_station_call(std::function<std::string()> call) { station_call.part = std::move(call); }

std::unique_ptr<pk232::Modem> make_modem(const std::string& host_port, pk232::ModemEvents& events) {
  return std::make_unique<PacketModem>(host_port, events);
}

bool is_ax25_call(const std::string& call) {
  const size_t dash = call.find('-');
  const std::string base = call.substr(0, dash);
  if (base.empty() || base.size() > 6) return false;
  if (!std::all_of(base.begin(), base.end(), [](char c) {
        return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c));
      }))
    return false;
  if (dash == std::string::npos) return true;
  const std::string ssid = call.substr(dash + 1);
  if (ssid.empty() || ssid.size() > 2 ||
      !std::all_of(ssid.begin(), ssid.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return false;
  return std::stoi(ssid) <= 15;
}

}  // namespace agw
