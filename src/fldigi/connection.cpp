// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "fldigi/connection.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "fldigi/timing.h"
#include "host/time_scale.h"

namespace fldigi {
namespace {

// "connection refused", as the other lines say it.
std::string reason(int error) {
  std::string text = std::strerror(error);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace

Connection::Connection(std::string host, std::string port, Lost lost)
    : host_(std::move(host)), port_(std::move(port)), where_(host_ + ":" + port_), lost_(std::move(lost)) {}

Connection::~Connection() { close(); }

void Connection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  lookup_.drop();
  resolving_ = false;
  connecting_ = false;
  calls_.clear();
  sent_ = 0;
  sending_ = false;
  reader_.reset();
}

// A numeric address or a name. A name is looked up off the program's
// thread the first time and again after a connection is lost (fldigi may
// have moved); a connection made again after an answer that closes it
// takes the addresses last found.
bool Connection::connect(std::string& error) {
  close();
  unresolved_ = false;
  if (!addresses_.empty()) return connect_to_addresses(error);
  lookup_.start(host_, port_, true);
  if (lookup_.under_way()) {
    resolving_ = true;
    return true;
  }
  return take_addresses(error) && connect_to_addresses(error);
}

bool Connection::take_addresses(std::string& error) {
  std::string why;
  if (lookup_.take(addresses_, why)) return true;
  unresolved_ = true;
  error = where_ + ": " + why;
  return false;
}

bool Connection::connect_to_addresses(std::string& error) {
  int fd = -1;
  int failure = 0;
  for (const host::SocketAddress& a : addresses_) {
    fd = ::socket(a.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      failure = errno;
      continue;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a.storage), a.length) == 0 || errno == EINPROGRESS) break;
    failure = errno;
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    error = where_ + ": " + reason(failure);
    return false;
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // a typed character goes at once
  fd_ = fd;
  connecting_ = true;
  return true;
}

// The name's addresses have come: the connection is started on them.
void Connection::resolved() {
  resolving_ = false;
  std::string error;
  if (!take_addresses(error) || !connect_to_addresses(error)) return fail(error);
}

bool Connection::call(const std::string& method, const std::vector<Value>& params, Done done) {
  if (!connected() || calls_.size() >= kMostWaiting) return false;
  calls_.push_back({encode_call(host_, method, params), std::move(done)});
  if (calls_.size() == 1) start_next();
  return true;
}

Clock::duration Connection::answer_timeout() const { return host::scaled(timing::kAnswerTimeout); }

void Connection::start_next() {
  if (calls_.empty()) return;
  sent_ = 0;
  sending_ = true;
  reader_ = std::make_unique<ReplyReader>();
  answer_due_ = Clock::now() + answer_timeout();
  if (!connecting_ && !resolving_) write_some();
}

short Connection::events() const {
  if (resolving_) return POLLIN;
  if (fd_ < 0) return 0;
  if (connecting_ || sending_) return POLLOUT;
  return POLLIN;  // an answer, or the server closing an idle connection
}

void Connection::on_ready(short revents) {
  if (resolving_) {
    if (!lookup_.under_way()) resolved();
    return;
  }
  if (fd_ < 0) return;
  if (connecting_) {
    int failure = 0;
    socklen_t length = sizeof failure;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &failure, &length);
    if (failure != 0) return lose(reason(failure));
    if ((revents & (POLLOUT | POLLERR | POLLHUP)) == 0) return;
    connecting_ = false;
    if (sending_) write_some();
    return;
  }
  if (sending_ && (revents & POLLOUT)) write_some();
  else if (revents & (POLLIN | POLLERR | POLLHUP)) read_some();
}

void Connection::on_deadline(Clock::time_point now) {
  if (!calls_.empty() && now >= answer_due_) lose("no answer in time");
}

void Connection::write_some() {
  const std::string& request = calls_.front().request;
  while (sent_ < request.size()) {
    const ssize_t n = ::send(fd_, request.data() + sent_, request.size() - sent_, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) return lose(reason(errno));
    sent_ += static_cast<size_t>(n);
  }
  sending_ = false;
}

void Connection::read_some() {
  std::array<char, size_t{16} * 1024> buffer;
  // A bounded number of reads a poll: a server that floods does not hold
  // the program's thread.
  for (int reads = 0; reads < 16 && fd_ >= 0; ++reads) {
    const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n < 0) return lose(reason(errno));
    if (n == 0) return lose(calls_.empty() ? "closed the connection" : "closed the connection before answering");
    if (calls_.empty() || !reader_) return lose("sent what was not asked for");
    std::string_view bytes(buffer.data(), static_cast<size_t>(n));
    const size_t used = reader_->feed(bytes);
    if (reader_->state() == ReplyReader::State::kFailed) return lose(reader_->error());
    if (reader_->state() != ReplyReader::State::kDone) continue;
    if (used < bytes.size()) return lose("sent what was not asked for");
    Answer answer{reader_->fault(), reader_->value()};
    const bool keep = reader_->keeps_alive();
    Done done = std::move(calls_.front().done);
    calls_.pop_front();
    reader_.reset();
    if (!keep) {
      // The next call on a connection of its own.
      std::deque<Call> rest;
      rest.swap(calls_);
      std::string error;
      if (!connect(error)) {
        done(answer);
        return fail(error);
      }
      calls_.swap(rest);
    }
    start_next();
    if (done) done(answer);  // may queue the next call, or close
    return;
  }
}

// The message is made before close(): `reason` may be the reader's, which
// close() ends.
void Connection::lose(const std::string& reason) { fail(where_ + ": " + reason); }

void Connection::fail(const std::string& message) {
  close();
  addresses_.clear();  // the next connection looks the name up again
  if (lost_) lost_(message);
}

}  // namespace fldigi
