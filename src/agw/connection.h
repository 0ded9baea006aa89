// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// A client's connection to Dire Wolf's AGW server, on the program's one
// poll loop. The TCP connection is a SocketLine (lines/socket_line.h): it
// connects without waiting, and one that fails or ends is tried again after
// a pause that grows from one second to thirty. On every new connection the
// station's call sign is registered ('X'); the connection counts as up once
// the server has taken it.
//
// The server is held to the protocol: what is no AGW frame, a frame longer
// than agw::kMaxData, or a frame that takes longer than kFrameTime to
// arrive ends the connection, which is tried again as a lost one. Memory
// stays bounded: the reader holds one frame at most, the frames of one read
// are handed on before the next, and nothing is read while the listener
// has no room (Listener::has_room), so that a flood waits in the server.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "agw/frame.h"
#include "host/events.h"
#include "lines/socket_line.h"

namespace agw {

using host::Clock;

class Connection : public host::EventSource {
 public:
  // What the connection tells its owner, on the poll loop.
  class Listener {
   public:
    // The server took the call sign: the connection is up.
    virtual void connection_up() = 0;
    // The connection is gone (or the server refused the call sign); it is
    // tried again by itself.
    virtual void connection_lost() = 0;
    // A frame from the server, other than the answer to the registration.
    virtual void frame(const Frame& frame) = 0;
    // Whether the owner can take frames now.
    virtual bool has_room() const = 0;

   protected:
    ~Listener() = default;
  };

  // The longest a frame may take to arrive once begun, and the server to
  // answer the registration.
  static constexpr Clock::duration kFrameTime = std::chrono::seconds(10);
  static constexpr Clock::duration kFirstPause = std::chrono::seconds(1);
  static constexpr Clock::duration kLongestPause = std::chrono::seconds(30);
  static constexpr Clock::duration kSteadyConnection = std::chrono::seconds(5);
  // How often frames held for want of room are offered again.
  static constexpr Clock::duration kRoomCheck = std::chrono::milliseconds(10);
  // The most frame bytes waiting to go to the server.
  static constexpr size_t kMaxUnsent = size_t{64} * 1024;

  // `address` is "HOST:PORT"; `call` the call sign to register.
  Connection(std::string address, std::string call, Listener& listener);
  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Starts the first connection; false when the address cannot be used.
  bool open(std::string& error);
  void close();

  // Queues a frame for the server; dropped while the connection is down.
  void send(const Frame& frame);

  bool up() const { return state_ == State::kUp; }
  // Why the connection is not up ("127.0.0.1:8000: connection refused").
  std::string fault() const;
  // The address while the first connection is still being made.
  std::string waiting_for() const { return opening_ ? address_ : std::string(); }
  // Whether the first connection has been tried and failed, and whether
  // any server was reached at all.
  bool first_failed() const { return !opening_ && !ever_up_ && state_ != State::kUp; }
  bool reached() const { return ever_reached_; }
  // Whether the server's name could not be looked up.
  bool unresolved() const { return socket_ && socket_->unresolved(); }
  const std::string& address() const { return address_; }
  const std::string& call() const { return call_; }

  // EventSource.
  int poll_fd() const override { return socket_ ? socket_->poll_fd() : -1; }
  short poll_events() const override;
  void on_ready(short revents) override;
  Clock::time_point deadline() const override;
  void on_deadline(Clock::time_point now) override;

 private:
  enum class State { kClosed, kConnecting, kRegistering, kUp, kPaused };

  void forget_stream();
  void follow_socket();
  void read_frames();
  void hand_on();
  // Frames read and not yet handed on, for want of room: nothing more is
  // read meanwhile.
  bool holding() const { return next_frame_ < frames_.size(); }
  void take(const Frame& frame);
  void flush();
  // Ends this connection for `reason` and tries again after a pause.
  void fail(const std::string& reason);
  void reconnect();

  const std::string address_;
  const std::string call_;
  Listener& listener_;
  std::unique_ptr<lines::SocketLine> socket_;
  State state_ = State::kClosed;
  bool opening_ = false;
  bool ever_up_ = false;
  bool ever_reached_ = false;
  bool registered_ = false;  // an event source of the poll loop
  std::string fault_;
  Reader reader_;
  std::vector<Frame> frames_;  // read, not yet handed on
  size_t next_frame_ = 0;
  std::string unsent_;
  Clock::time_point up_since_{};
  Clock::time_point frame_begun_{};
  Clock::time_point answer_due_ = Clock::time_point::max();  // the registration's answer
  Clock::time_point retry_at_ = Clock::time_point::max();
  Clock::duration pause_{};
};

}  // namespace agw
