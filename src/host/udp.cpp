// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "host/udp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/events.h"
#include "host/power_on.h"

namespace host {
namespace {

// Datagrams taken in one poll before the rest of the station has its turn.
constexpr int kDatagramsPerPoll = 32;
// A UDP payload over IPv4 ends at 65507 bytes, so a buffer of this size takes any datagram whole.
constexpr std::size_t kLargestDatagram = 65536;

// The whole text must be the number: "12x", " 12", "+12" and "" all fail. `value` may be written
// even on false: "70000" against a limit of 65535 leaves 70000 there, so a caller must not use it
// then.
bool parse_number(std::string_view text, int low, int high, int& value) {
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end && value >= low && value <= high;
}

std::string reason(int error) { return std::strerror(error); }

// The free functions at the end of the file set the callbacks and deadlines straight into the
// public fields, whether or not the socket is open. close() touches the descriptor alone, so
// callbacks, deadlines and counts outlast it.
class UdpSocket final : public EventSource {
 public:
  bool open(const UdpSetting& setting, std::string& error) {
    // The name is resolved before there is a descriptor to give back, and multicast(), join() and
    // connect_to_peer() all read the peer_ it fills in.
    if (!resolve(setting, error)) return false;
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return error = reason(errno), false;
    if (!(multicast() ? join(setting, error) : connect_to_peer(error))) {
      close();
      return false;
    }
    // Registered last, so the poll meets the socket only once it is bound and joined or connected.
    add_event_source(this);
    return true;
  }

  void close() {
    if (fd_ < 0) return;
    // Taken out of the poll while fd_ is still valid: once closed, the same number can go to
    // another file.
    remove_event_source(this);
    ::close(fd_);
    fd_ = -1;
  }

  bool is_open() const { return fd_ >= 0; }
  // IN_MULTICAST tests an address in host order (first byte 224 to 239), hence the ntohl.
  bool multicast() const { return IN_MULTICAST(ntohl(peer_.sin_addr.s_addr)); }

  // On a closed socket this returns false and counts nothing; `dropped` grows only for datagrams
  // the system refused.
  bool send(std::string_view datagram) {
    if (fd_ < 0) return false;
    // A group's socket is never connected, so the destination has to be given with every datagram.
    const ssize_t sent = ::sendto(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT,
                                  reinterpret_cast<const sockaddr*>(&peer_), sizeof peer_);
    // A datagram goes whole or not at all. An error's -1 never equals the size, while an empty
    // datagram gives 0 == 0 and counts as sent.
    const bool went = sent == static_cast<ssize_t>(datagram.size());
    ++(went ? counts.sent : counts.dropped);
    return went;
  }

  int poll_fd() const override { return fd_; }
  short poll_events() const override { return fd_ >= 0 ? POLLIN : 0; }
  void on_ready(short revents) override {
    if ((revents & POLLERR) != 0) {
      // A logger not (yet) listening: the error its host sent back is
      // taken, so that the poll does not report it again.
      int error = 0;
      socklen_t size = sizeof error;
      ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size);
    }
    if ((revents & POLLIN) == 0) return;
    // What is left stays in the system's queue and makes the next poll ready again: 100 waiting
    // datagrams take four polls (32, 32, 32, 4).
    for (int i = 0; i < kDatagramsPerPoll; ++i) {
      // MSG_TRUNC: the datagram's whole length, so an over-long one is
      // passed on as long as it was and refused as such.
      const ssize_t length = ::recv(fd_, buffer_.get(), kLargestDatagram, MSG_DONTWAIT | MSG_TRUNC);
      // The usual end of the loop is an empty queue (EAGAIN). A receiver that closes the socket
      // ends it too, as the next recv then gets -1 for its descriptor.
      if (length < 0) return;
      ++counts.received;
      if (receiver)
        receiver(
            std::string_view(buffer_.get(), std::min<std::size_t>(static_cast<std::size_t>(length), kLargestDatagram)));
    }
  }

  // time_point::max() in either field means that nothing is due from it.
  Clock::time_point deadline() const override { return std::min(next_tick, next_paced); }
  void on_deadline(Clock::time_point now) override {
    if (now >= next_paced) send_paced(now);
    if (now < next_tick) return;
    // Counted from `now` and not from the missed deadline, so a late poll causes no burst of
    // ticks: with a period of 1 s, a tick due at 10.0 but run at 10.3 is followed by one at 11.3.
    next_tick = now + period;
    if (tick) tick();
  }

  // One datagram of the paced telling, the next one interval later.
  void send_paced(Clock::time_point now) {
    std::string datagram;
    // With nothing left to tell the pacing goes to sleep, and only udp_paced_wake() sets a
    // deadline again.
    if (!paced_next || !paced_next(datagram)) {
      next_paced = Clock::time_point::max();
      return;
    }
    // The result is not looked at: a paced datagram that could not go is counted as dropped and
    // not asked for again.
    send(datagram);
    next_paced = now + paced_interval;
  }

  std::function<void(std::string_view)> receiver;
  std::function<void()> tick;
  Clock::duration period{};
  Clock::time_point next_tick = Clock::time_point::max();
  std::function<bool(std::string&)> paced_next;
  Clock::duration paced_interval{};
  Clock::time_point next_paced = Clock::time_point::max();
  UdpCounts counts;

 private:
  bool resolve(const UdpSetting& setting, std::string& error) {
    addrinfo hints{};
    // IPv4 only, which makes the address found a sockaddr_in, as the copy into peer_ needs. Of
    // several addresses the first is taken.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(setting.port);
    const int status = ::getaddrinfo(setting.host.c_str(), port.c_str(), &hints, &found);
    if (status != 0) return error = setting.host + ": " + ::gai_strerror(status), false;
    std::memcpy(&peer_, found->ai_addr, sizeof peer_);
    ::freeaddrinfo(found);
    interface_.s_addr = htonl(INADDR_ANY);
    if (!setting.interface_address.empty() && ::inet_pton(AF_INET, setting.interface_address.c_str(), &interface_) != 1)
      return error = "if=" + setting.interface_address + ": not an IPv4 address", false;
    ttl_ = setting.ttl;
    return true;
  }

  // `address` is in host order, like the INADDR_ constants. Port 0 lets the system choose a free
  // one.
  bool bind_to(int port, std::string& error, in_addr_t address = INADDR_ANY) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(address);
    local.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
      return error = "bind to port " + std::to_string(port) + ": " + reason(errno), false;
    return true;
  }

  // One peer: the socket takes datagrams from its address and port only,
  // and listens on the loopback interface alone when the peer is there.
  bool connect_to_peer(std::string& error) {
    const bool loopback = (ntohl(peer_.sin_addr.s_addr) >> 24) == IN_LOOPBACKNET;
    if (!bind_to(0, error, loopback ? INADDR_LOOPBACK : INADDR_ANY)) return false;
    // Connecting a UDP socket sends nothing. It sets the filter on the sender, and lets the peer's
    // "port unreachable" come back as the POLLERR that on_ready() clears.
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&peer_), sizeof peer_) != 0)
      return error = reason(errno), false;
    return true;
  }

  // The group's port is shared with every station and logger on this
  // machine that joins it; each gets every datagram, its own ones too.
  bool join(const UdpSetting& setting, std::string& error) {
    // SO_REUSEADDR must be set before the bind, which would otherwise fail when another program
    // here already holds the group's port.
    const int on = 1;
    const unsigned char ttl = static_cast<unsigned char>(ttl_), loop = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (!bind_to(setting.port, error)) return false;
    if (::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0 ||
        ::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0)
      return error = reason(errno), false;
    if (interface_.s_addr != htonl(INADDR_ANY) &&
        ::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &interface_, sizeof interface_) != 0)
      return error = "if=" + setting.interface_address + ": " + reason(errno), false;
    ip_mreq membership{};
    membership.imr_multiaddr = peer_.sin_addr;
    membership.imr_interface = interface_;
    if (::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0)
      return error = "joining " + setting.host + ": " + reason(errno), false;
    return true;
  }

  int fd_ = -1;
  sockaddr_in peer_{};
  in_addr interface_{};
  int ttl_ = 1;
  // The receiver's view points into this buffer and the next recv overwrites it, so a receiver
  // must copy what it wants to keep.
  std::unique_ptr<char[]> buffer_ = std::make_unique<char[]>(kLargestDatagram);
};

PoweredOn<UdpSocket> the_udp_socket;

UdpSocket& the_socket() { return the_udp_socket.part; }

// "ttl" without a value fails as a ttl that is not 1 to 255; "if=" with nothing after it is
// refused as an unknown option.
bool parse_option(std::string_view option, UdpSetting& setting, std::string& error) {
  const std::size_t equals = option.find('=');
  const std::string_view name = option.substr(0, equals);
  const std::string_view value = equals == std::string_view::npos ? "" : option.substr(equals + 1);
  if (name == "ttl") {
    if (!parse_number(value, 1, 255, setting.ttl)) return error = "ttl=" + std::string(value) + ": not 1 to 255", false;
  } else if (name == "if" && !value.empty()) {
    setting.interface_address = std::string(value);
  } else {
    return error = "unknown option " + std::string(option), false;
  }
  return true;
}

}  // namespace

// "shack:5000?ttl=4" gives host "shack", port 5000 and ttl 4. An option given twice keeps its last
// value. On false, `setting` may be partly filled.
bool parse_udp_setting(std::string_view text, UdpSetting& setting, std::string& error) {
  setting = UdpSetting{};
  const std::size_t question = text.find('?');
  const std::string_view address = text.substr(0, question);
  const std::size_t colon = address.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return error = "not HOST:PORT", false;
  setting.host = std::string(address.substr(0, colon));
  if (!parse_number(address.substr(colon + 1), 1, 65535, setting.port))
    return error = "port " + std::string(address.substr(colon + 1)) + ": not 1 to 65535", false;
  std::string_view options = question == std::string_view::npos ? "" : text.substr(question + 1);
  while (!options.empty()) {
    const std::size_t amp = options.find('&');
    if (!parse_option(options.substr(0, amp), setting, error)) return false;
    // A closing '&' is accepted, since nothing is left after it; "&ttl=4" is refused, as its first
    // option is empty.
    options = amp == std::string_view::npos ? "" : options.substr(amp + 1);
  }
  return true;
}

bool udp_open(std::string& error) {
  const char* text = std::getenv("VESKA_UDP");
  if (text == nullptr || *text == '\0') return true;
  UdpSetting setting;
  if (parse_udp_setting(text, setting, error) && the_socket().open(setting, error)) return true;
  error = "VESKA_UDP=" + std::string(text) + ": " + error;
  return false;
}

bool udp_is_open() { return the_socket().is_open(); }

// peer_ keeps its address after close(), so being open is asked first.
bool udp_is_group() { return the_socket().is_open() && the_socket().multicast(); }

std::string udp_instance_id() {
  const char* id = std::getenv("VESKA_UDP_ID");
  return id != nullptr ? id : "";
}

bool udp_send(std::string_view datagram) { return the_socket().send(datagram); }

// `per_second` must be above zero, as the second is divided by it: 50 gives 20 ms plus the
// microsecond. This does not start the asking; udp_paced_wake() does.
void udp_paced(int per_second, std::function<bool(std::string&)> next) {
  UdpSocket& socket = the_socket();
  socket.paced_next = std::move(next);
  // A microsecond over: never more than `per_second` in any second.
  socket.paced_interval =
      std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / per_second + std::chrono::microseconds(1);
}

void udp_paced_wake() {
  UdpSocket& socket = the_socket();
  // Only a sleeping telling is woken. Resetting a deadline already set would send at once and
  // break the rate.
  if (socket.is_open() && socket.next_paced == Clock::time_point::max()) socket.next_paced = Clock::now();
}

void udp_on_datagram(std::function<void(std::string_view)> receiver) { the_socket().receiver = std::move(receiver); }

void udp_every(std::chrono::steady_clock::duration period, std::function<void()> tick) {
  UdpSocket& socket = the_socket();
  socket.tick = std::move(tick);
  socket.period = period;
  socket.next_tick = Clock::now() + period;
}

UdpCounts udp_counts() { return the_socket().counts; }

void udp_close() { the_socket().close(); }

}  // namespace host
