// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// A line backend served on a pseudo-terminal, so that any serial program
// can open it as a device: what the program writes goes to the backend,
// and what the backend sends arrives on the pseudo-terminal. It waits
// with everything else in the host's one poll().
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "host/events.h"
#include "lines/line.h"

namespace lines {

class PtyBridge : public host::EventSource {
 public:
  // Output kept for a client that does not read; the oldest goes first.
  static constexpr size_t kMaxPending = size_t{64} * 1024;

  explicit PtyBridge(LineBackend& backend) : backend_(backend) {}
  ~PtyBridge() override { close(); }
  PtyBridge(const PtyBridge&) = delete;
  PtyBridge& operator=(const PtyBridge&) = delete;

  // Creates the pseudo-terminal in raw mode and starts serving (registers
  // itself as an event source). The serial side stays open here too, so
  // the line stays up while no client has it. On failure returns false
  // and sets `error` to the reason.
  bool open(std::string& error);
  void close();
  // The path a client opens, e.g. "/dev/pts/7".
  const std::string& path() const { return path_; }

  int poll_fd() const override { return master_; }
  short poll_events() const override;
  void on_ready(short revents) override;
  host::Clock::time_point deadline() const override { return backend_.deadline(); }
  void on_deadline(host::Clock::time_point now) override;

 private:
  void pump();

  LineBackend& backend_;
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  std::string pending_;  // from the backend, not yet written
  std::deque<unsigned char> to_backend_;  // from the client, waiting for the line
};

}  // namespace lines
