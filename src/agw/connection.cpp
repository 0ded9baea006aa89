// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "agw/connection.h"

#include <poll.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "host/time_scale.h"

namespace agw {

Connection::Connection(std::string address, std::string call, Listener& listener)
    : address_(std::move(address)), call_(std::move(call)), listener_(listener) {}

Connection::~Connection() { close(); }

bool Connection::open(std::string& error) {
  if (state_ != State::kClosed) return true;
  socket_ = std::make_unique<lines::SocketLine>(address_, false);
  if (!socket_->open(error)) {
    socket_.reset();
    return false;
  }
  state_ = State::kConnecting;
  opening_ = true;
  pause_ = kFirstPause;
  if (!registered_) host::add_event_source(this);
  registered_ = true;
  follow_socket();
  return true;
}

// What was unsent, read or half-read on a connection goes with it.
void Connection::forget_stream() {
  unsent_.clear();
  frames_.clear();
  next_frame_ = 0;
  reader_.reset();
}

void Connection::close() {
  if (registered_) host::remove_event_source(this);
  registered_ = false;
  if (socket_) socket_->close();
  socket_.reset();
  state_ = State::kClosed;
  opening_ = false;
  forget_stream();
}

std::string Connection::fault() const {
  switch (state_) {
    case State::kUp: return {};
    case State::kConnecting: return socket_ ? socket_->fault() : fault_;
    default: return fault_;
  }
}

void Connection::send(const Frame& frame) {
  if (state_ != State::kUp && !(state_ == State::kRegistering && frame.kind == kRegister)) return;
  if (unsent_.size() > kMaxUnsent) return fail("reads nothing");
  unsent_ += encode(frame);
  flush();
}

// Hands the socket what it takes now; the rest waits for its room.
void Connection::flush() {
  size_t sent = 0;
  while (sent < unsent_.size() && socket_->can_write()) socket_->write_byte(static_cast<uint8_t>(unsent_[sent++]));
  unsent_.erase(0, sent);
}

// The socket's state after its own code ran: a new connection registers
// the call sign; a lost one is told.
void Connection::follow_socket() {
  if (!socket_) return;
  const bool socket_up = socket_->line_up();
  if (state_ == State::kConnecting && socket_up) {
    state_ = State::kRegistering;
    ever_reached_ = true;
    reader_.reset();
    unsent_.clear();
    answer_due_ = Clock::now() + host::scaled(kFrameTime);
    send(register_call(call_));
  } else if ((state_ == State::kRegistering || state_ == State::kUp) && !socket_up) {
    const bool was_up = state_ == State::kUp;
    state_ = State::kConnecting;
    unsent_.clear();
    if (was_up) listener_.connection_lost();
  }
  if (opening_ && state_ == State::kConnecting && socket_->waiting_for().empty() && !socket_up) opening_ = false;
}

short Connection::poll_events() const {
  if (!socket_) return 0;
  short events = socket_->poll_events();
  // A flood waits in the server while the owner has no room.
  if (holding()) events &= ~POLLIN;
  return events;
}

void Connection::on_ready(short revents) {
  if (!socket_) return;
  socket_->on_ready(revents);
  follow_socket();
  if (state_ == State::kRegistering || state_ == State::kUp) read_frames();
  if (socket_ && !unsent_.empty()) flush();
}

void Connection::read_frames() {
  std::string bytes;
  for (int byte; (byte = socket_->take_byte()) >= 0;) bytes.push_back(static_cast<char>(byte));
  if (!bytes.empty()) {
    // A frame begun in these bytes is timed from now.
    const bool was_mid_frame = reader_.mid_frame();
    const size_t had = frames_.size();
    if (!reader_.feed(bytes, frames_)) {
      // The frames before the fault are the server's news all the same.
      hand_on();
      return fail(reader_.fault());
    }
    if (!was_mid_frame || frames_.size() > had) frame_begun_ = Clock::now();
  }
  hand_on();
}

// The frames read, as far as the owner has room for them.
void Connection::hand_on() {
  const bool held = holding();
  while (next_frame_ < frames_.size() && socket_ && (state_ != State::kUp || listener_.has_room()))
    take(frames_[next_frame_++]);
  if (next_frame_ == frames_.size()) {
    frames_.clear();
    next_frame_ = 0;
  }
  // While frames were held nothing was read: the frame under way is timed
  // from when reading goes on.
  if (held && !holding()) frame_begun_ = Clock::now();
}

void Connection::take(const Frame& frame) {
  if (state_ == State::kRegistering) {
    if (frame.kind != kRegister) return;  // what comes before the answer is no news yet
    if (!registered(frame)) return fail("Dire Wolf refused the call sign " + call_);
    state_ = State::kUp;
    answer_due_ = Clock::time_point::max();
    opening_ = false;
    ever_up_ = true;
    up_since_ = Clock::now();
    listener_.connection_up();
    return;
  }
  listener_.frame(frame);
}

void Connection::fail(const std::string& reason) {
  const bool was_up = state_ == State::kUp;
  // A connection that worked for a while starts the pauses afresh; one
  // that fails as soon as it is made waits longer each time.
  if (was_up && Clock::now() - up_since_ >= host::scaled(kSteadyConnection)) pause_ = kFirstPause;
  fault_ = address_ + ": " + reason;
  socket_->close();
  state_ = State::kPaused;
  opening_ = false;
  forget_stream();
  answer_due_ = Clock::time_point::max();
  retry_at_ = Clock::now() + host::scaled(pause_);
  pause_ = std::min(pause_ * 2, kLongestPause);
  if (was_up) listener_.connection_lost();
}

void Connection::reconnect() {
  retry_at_ = Clock::time_point::max();
  std::string error;
  if (!socket_->open(error)) {
    fault_ = error;
    retry_at_ = Clock::now() + host::scaled(pause_);
    return;
  }
  state_ = State::kConnecting;
  follow_socket();
}

Clock::time_point Connection::deadline() const {
  if (!socket_) return Clock::time_point::max();
  if (state_ == State::kPaused) return retry_at_;
  Clock::time_point next = std::min(socket_->deadline(), answer_due_);
  // Frames held for want of room go on as soon as there is some; the
  // owner's room grows as the computer reads, which wakes nobody.
  if (next_frame_ < frames_.size())
    next = std::min(next, Clock::now() + (listener_.has_room() ? Clock::duration{} : kRoomCheck));
  if (reader_.mid_frame() && !holding()) next = std::min(next, frame_begun_ + host::scaled(kFrameTime));
  return next;
}

void Connection::on_deadline(Clock::time_point now) {
  if (!socket_) return;
  if (state_ == State::kPaused) {
    if (now >= retry_at_) reconnect();
    return;
  }
  if (now >= answer_due_) return fail("answers no registration");
  hand_on();
  if (reader_.mid_frame() && !holding() && now >= frame_begun_ + host::scaled(kFrameTime))
    return fail("sends a frame too slowly");
  socket_->on_deadline(now);
  follow_socket();
}

}  // namespace agw
