// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "lines/pty_bridge.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/raw_modes.h"

namespace lines {

bool PtyBridge::open(std::string& error) {
  // O_NOCTTY here and on the serial side keeps the terminal from becoming the process's
  // controlling one.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
  const char* name = nullptr;
  if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) name = ::ptsname(master_);
  if (name != nullptr) {
    path_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY);
  }
  // The serial side is opened last, so this one test catches a failure at any step above. The
  // message is built before close(), whose calls may overwrite errno.
  if (slave_ < 0) {
    error = std::string("pseudo-terminal: ") + std::strerror(errno);
    close();
    return false;
  }
  termios raw{};
  if (::tcgetattr(slave_, &raw) == 0) {
    host::make_line_raw(raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  host::add_event_source(this);
  pump();  // whatever the backend has to say from the start
  return true;
}

// Runs after a failed open and again from the destructor; the descriptors reset to -1 keep a
// second call from closing them twice.
void PtyBridge::close() {
  host::remove_event_source(this);
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
  slave_ = master_ = -1;
}

short PtyBridge::poll_events() const {
  if (master_ < 0) return 0;
  // POLLOUT is asked for only while output waits, since a writable master would otherwise wake the
  // poll at once every time.
  return static_cast<short>(POLLIN | (pending_.empty() ? 0 : POLLOUT));
}

void PtyBridge::on_ready(short revents) {
  if (revents & POLLIN) {
    unsigned char buffer[256];
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    for (ssize_t i = 0; i < n; ++i) to_backend_.push_back(buffer[i]);
  }
  pump();
}

void PtyBridge::on_deadline(host::Clock::time_point now) {
  // The bridge's deadline() is the backend's own, so its timers run from here; pump() then moves
  // whatever they produced.
  backend_.on_deadline(now);
  pump();
}

// Bytes both ways as far as each side takes them now.
void PtyBridge::pump() {
  while (!to_backend_.empty() && backend_.can_write()) {
    backend_.write_byte(to_backend_.front());
    to_backend_.pop_front();
  }
  for (int byte; (byte = backend_.take_byte()) >= 0;) pending_.push_back(static_cast<char>(byte));
  // With 65546 bytes waiting, the oldest 10 go and 65536 stay.
  if (pending_.size() > kMaxPending) pending_.erase(0, pending_.size() - kMaxPending);
  if (!pending_.empty()) {
    ssize_t n = ::write(master_, pending_.data(), pending_.size());
    // A short or refused write leaves the rest in pending_ for the next POLLOUT.
    if (n > 0) pending_.erase(0, static_cast<size_t>(n));
  }
}

}  // namespace lines
