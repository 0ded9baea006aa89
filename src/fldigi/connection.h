// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The TCP connection to fldigi's XML-RPC server, run on the program's one
// poll loop: a non-blocking connect, then one call at a time, each answer
// read as it comes. Nothing here waits: the owner polls the descriptor and
// the deadline (an answer slower than kAnswerTimeout loses the connection,
// as a reset or a malformed answer does).
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fldigi/xmlrpc.h"
#include "host/events.h"
#include "host/lookup.h"

namespace fldigi {

using Clock = host::Clock;

// How one call ended.
struct Answer {
  bool fault = false;  // fldigi refused it; value.text is its reason
  Value value;
};

class Connection {
 public:
  using Done = std::function<void(const Answer&)>;
  // Called once when the connection is lost (with the reason) and every
  // call still waiting is dropped.
  using Lost = std::function<void(const std::string& why)>;

  Connection(std::string host, std::string port, Lost lost);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Starts connecting (a name is looked up first, never holding the
  // program); false with the reason when the address is wrong or no socket
  // can be had. The outcome comes later: the first call answered, or Lost.
  bool connect(std::string& error);
  bool connected() const { return fd_ >= 0 || resolving_; }
  // Whether the last connection failed for the name: it could not be
  // looked up.
  bool unresolved() const { return unresolved_; }
  void close();

  // Queues a call; its answer comes to `done` (never called when the
  // connection is lost first). False when too many wait already.
  bool call(const std::string& method, const std::vector<Value>& params, Done done);
  size_t waiting() const { return calls_.size(); }
  bool busy() const { return !calls_.empty(); }

  int fd() const { return resolving_ ? lookup_.fd() : fd_; }
  short events() const;
  void on_ready(short revents);
  Clock::time_point deadline() const { return calls_.empty() ? Clock::time_point::max() : answer_due_; }
  void on_deadline(Clock::time_point now);

  const std::string& where() const { return where_; }

  static constexpr size_t kMostWaiting = 64;

 private:
  struct Call {
    std::string request;
    Done done;
  };
  bool take_addresses(std::string& error);
  bool connect_to_addresses(std::string& error);
  void resolved();
  void lose(const std::string& reason);
  void fail(const std::string& message);
  void start_next();
  void write_some();
  void read_some();
  Clock::duration answer_timeout() const;

  std::string host_;
  std::string port_;
  std::string where_;  // "127.0.0.1:7362"
  Lost lost_;
  host::HostLookup lookup_;
  std::vector<host::SocketAddress> addresses_;  // the host's, as last looked up
  bool resolving_ = false;  // the name is being looked up
  bool unresolved_ = false;
  int fd_ = -1;
  bool connecting_ = false;
  std::deque<Call> calls_;
  size_t sent_ = 0;  // of the front call's request
  bool sending_ = false;
  std::unique_ptr<ReplyReader> reader_;
  Clock::time_point answer_due_{};
};

}  // namespace fldigi
