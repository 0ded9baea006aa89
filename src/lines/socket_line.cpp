// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "lines/socket_line.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "host/time_scale.h"

namespace lines {
namespace {

using namespace std::chrono_literals;

constexpr host::Clock::duration kFirstPause = 1s;
constexpr host::Clock::duration kLongestPause = 30s;
// A connection that lasted this long was a working one: the next loss
// starts the pauses afresh.
constexpr host::Clock::duration kSteadyConnection = 5s;
constexpr host::Clock::duration kConnectTimeout = 10s;
constexpr host::Clock::duration kNegotiationWait = 3s;
// Bytes for the network that a connection may hold unsent (answers to a
// Telnet server's negotiation pile up when it sends without reading): past
// this the connection is given up as a lost one.
constexpr size_t kMaxUnsent = size_t{256} * 1024;
constexpr uint8_t kAlwaysReady = kModemCts | kModemDsr | kModemDcd;

// The system's words, as the rest of a fault reads: "connection refused".
std::string reason_for(int error) {
  std::string text = std::strerror(error);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// A connection that hangs (a pulled network cable, a station switched off)
// is found within half a minute, not after the system's two hours.
void tune_socket(int fd) {
  const int on = 1, idle = 10, interval = 5, count = 3;
  const unsigned user_timeout_ms = 20000;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // a typed character goes at once
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &user_timeout_ms, sizeof user_timeout_ms);
}

}  // namespace

bool SocketLine::split_address(std::string& error) {
  const size_t colon = address_.rfind(':');
  host_ = colon == std::string::npos ? std::string() : address_.substr(0, colon);
  port_ = colon == std::string::npos ? std::string() : address_.substr(colon + 1);
  if (host_.size() >= 2 && host_.front() == '[' && host_.back() == ']') host_ = host_.substr(1, host_.size() - 2);
  if (host_.empty() || port_.empty()) {
    error = address_ + ": not HOST:PORT";
    return false;
  }
  return true;
}

// A numeric address is connected to at once; a name, once it is found.
void SocketLine::start_lookup() {
  lookup_.start(host_, port_, false);
  if (lookup_.under_way()) {
    state_ = State::kResolving;
    return;
  }
  looked_up();
}

void SocketLine::looked_up() {
  std::string why;
  if (lookup_.take(addresses_, why)) {
    start_connect(0);
    return;
  }
  addresses_.clear();  // looked up again at the next try
  fault_ = named(why);
  schedule_retry();
}

// The connection completes in the host's poll; until it does, or
// fails, the line is opening.
bool SocketLine::open(std::string& error) {
  if (state_ != State::kClosed) return true;
  if (!split_address(error)) return false;
  pause_ = host::scaled(kFirstPause);
  drop_handed_over();
  waiting_.clear();
  out_.clear();
  remark_.clear();
  opening_ = true;
  start_lookup();
  if (state_ != State::kDown) return true;
  error = fault_;
  close();
  return false;
}

void SocketLine::close() {
  if (state_ == State::kUp) flush_output();  // what is already collected, as far as the connection takes it now
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  lookup_.drop();
  state_ = State::kClosed;
  opening_ = false;
  drop_handed_over();
  waiting_.clear();
  out_.clear();
  retry_at_ = connect_deadline_ = negotiation_deadline_ = host::Clock::time_point::max();
}

bool SocketLine::start_connect(size_t index) {
  trying_ = index;
  const host::SocketAddress& a = addresses_[index];
  fd_ = ::socket(a.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    connect_failed(errno);
    return false;
  }
  retry_at_ = host::Clock::time_point::max();
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&a.storage), a.length) == 0) {
    connected();
    return true;
  }
  if (errno != EINPROGRESS) {
    connect_failed(errno);
    return false;
  }
  state_ = State::kConnecting;
  connect_deadline_ = host::Clock::now() + host::scaled(kConnectTimeout);
  return true;
}

void SocketLine::connected() {
  tune_socket(fd_);
  state_ = State::kUp;
  opening_ = false;
  up_since_ = host::Clock::now();
  connect_deadline_ = host::Clock::time_point::max();
  fault_.clear();
  telnet_on_ = rfc2217_;
  first_block_ = true;
  if (rfc2217_) {
    telnet_.start();
    asked_.reapply([this](const LineSettings& settings) { telnet_.set_line(settings); },
                   [this](bool dtr, bool rts) { telnet_.set_modem_outputs(dtr, rts); });
    negotiation_deadline_ = up_since_ + host::scaled(kNegotiationWait);
  }
}

// The next address of the host, or a pause before the first again.
void SocketLine::connect_failed(int error) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  connect_deadline_ = host::Clock::time_point::max();
  fault_ = named(reason_for(error));
  if (trying_ + 1 < addresses_.size()) {
    start_connect(trying_ + 1);
    return;
  }
  schedule_retry();
}

void SocketLine::schedule_retry() {
  state_ = State::kDown;
  opening_ = false;
  retry_at_ = host::Clock::now() + pause_;
  pause_ = std::min(pause_ * 2, host::scaled(kLongestPause));
}

// Raw bytes not yet written wait for the next connection; Telnet's
// buffer starts afresh with it, so only data it has not taken waits.
void SocketLine::lose_line(const std::string& reason) {
  ::close(fd_);
  fd_ = -1;
  waiting_.insert(0, out_);
  out_.clear();
  telnet_.to_network().clear();
  negotiation_deadline_ = host::Clock::time_point::max();
  if (host::Clock::now() - up_since_ >= host::scaled(kSteadyConnection)) pause_ = host::scaled(kFirstPause);
  fault_ = named(reason);
  schedule_retry();
}

void SocketLine::configure(const LineSettings& settings) {
  asked_.ask_line(settings);
  if (rfc2217_ && state_ == State::kUp) telnet_.set_line(settings);
}

void SocketLine::set_modem_outputs(bool dtr, bool rts) {
  asked_.ask_outputs(dtr, rts);
  if (rfc2217_ && state_ == State::kUp) telnet_.set_modem_outputs(dtr, rts);
}

uint8_t SocketLine::modem_inputs() {
  if (state_ != State::kUp) return 0;
  return telnet_on_ ? telnet_.modem_inputs() : kAlwaysReady;
}

void SocketLine::write_byte(uint8_t byte) { waiting_ += static_cast<char>(byte); }

short SocketLine::poll_events() const {
  if (state_ == State::kResolving) return POLLIN;
  if (state_ == State::kConnecting) return POLLOUT;
  if (state_ != State::kUp) return 0;
  short events = 0;
  if (handed_over_taken()) events |= POLLIN;  // the block is taken first
  const std::string& out = outgoing();
  const bool data_may_go = !waiting_.empty() && (!telnet_on_ || telnet_.ready());
  if (!out.empty() || data_may_go) events |= POLLOUT;
  return events;
}

void SocketLine::on_ready(short revents) {
  if (state_ == State::kResolving) {
    if (!lookup_.under_way()) looked_up();
    return;
  }
  if (state_ == State::kConnecting) {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error == 0) connected();
    else connect_failed(error);
    return;
  }
  if (state_ != State::kUp) return;
  if (revents & POLLOUT) flush_output();
  if (state_ == State::kUp && (revents & (POLLIN | POLLHUP | POLLERR)) && handed_over_taken()) read_block();
}

void SocketLine::read_block() {
  uint8_t block[kReadBlock];
  const ssize_t n = ::recv(fd_, block, sizeof block, 0);
  if (n > 0) {
    if (first_block_ && !telnet_on_ && opens_telnet(block, static_cast<size_t>(n))) speak_telnet();
    first_block_ = false;
    if (telnet_on_) {
      hand_over(in_, telnet_.receive(block, static_cast<size_t>(n), in_));
      check_telnet();
    } else {
      std::memcpy(in_, block, static_cast<size_t>(n));
      hand_over(in_, static_cast<size_t>(n));
    }
  } else if (n == 0) {
    lose_line("connection closed");
  } else if (errno != EAGAIN && errno != EINTR) {
    lose_line(reason_for(errno));
  }
}

// A server that opens with Telnet negotiation (ser2net's telnet accepter)
// on a raw line: its commands would reach the operator as text.
bool SocketLine::opens_telnet(const uint8_t* block, size_t n) {
  return block[0] == TelnetComPort::kIac && (n < 2 || block[1] >= TelnetComPort::kSb);
}

// The connection is Telnet from now on, its negotiation answered and kept
// out of the data; what was waiting to go raw goes as Telnet data.
void SocketLine::speak_telnet() {
  telnet_.start_plain();
  for (char c : out_) telnet_.send_data(static_cast<uint8_t>(c));
  out_.clear();
  telnet_on_ = true;
  remark_ = "the server speaks Telnet; use rfc2217:";
}

// A server that sends without reading what it is answered, and one that
// never took up the COM-PORT-OPTION.
void SocketLine::check_telnet() {
  if (telnet_.to_network().size() > kMaxUnsent) return lose_line("the server reads nothing");
  if (rfc2217_ && telnet_.ready() && !telnet_.speed_confirmed() && remark_.empty())
    remark_ = "the server ignores RFC 2217; speeds not set";
}

// The UART's data joins the stream once the stream before it has gone, so
// that what a lost connection takes with it is as little as may be.
void SocketLine::pass_on_waiting() {
  if (waiting_.empty() || (telnet_on_ && !telnet_.ready())) return;
  if (telnet_on_) {
    for (char c : waiting_) telnet_.send_data(static_cast<uint8_t>(c));
  } else {
    out_ += waiting_;
  }
  waiting_.clear();
}

void SocketLine::flush_output() {
  std::string& out = telnet_on_ ? telnet_.to_network() : out_;
  if (out.empty()) pass_on_waiting();
  while (!out.empty() && fd_ >= 0) {
    const ssize_t n = ::send(fd_, out.data(), out.size(), MSG_NOSIGNAL);
    if (n > 0) {
      out.erase(0, static_cast<size_t>(n));
      if (out.empty()) pass_on_waiting();
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      return;
    } else {
      lose_line(reason_for(errno));
      return;
    }
  }
}

host::Clock::time_point SocketLine::deadline() const {
  switch (state_) {
    case State::kConnecting: return connect_deadline_;
    case State::kDown: return retry_at_;
    case State::kUp: return telnet_on_ && !telnet_.ready() ? negotiation_deadline_ : host::Clock::time_point::max();
    default: return host::Clock::time_point::max();
  }
}

void SocketLine::on_deadline(host::Clock::time_point now) {
  if (state_ == State::kConnecting && now >= connect_deadline_) {
    connect_failed(ETIMEDOUT);
  } else if (state_ == State::kDown && now >= retry_at_) {
    if (addresses_.empty()) start_lookup();
    else start_connect(0);
  } else if (state_ == State::kUp && now >= negotiation_deadline_) {
    telnet_.stop_waiting();
    negotiation_deadline_ = host::Clock::time_point::max();
    check_telnet();
  }
}

}  // namespace lines
