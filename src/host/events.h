// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The host's one waiting place: every file descriptor (keyboard, serial
// devices, signal pipe) and every timer (simulated devices) is an EventSource,
// and all of them are tested together in one poll(). Nothing here runs on a
// second thread; sources are serviced on the program's thread when it reaches
// a safe point or waits.
#pragma once

#include <chrono>
#include <functional>

namespace host {

using Clock = std::chrono::steady_clock;

class EventSource {
 public:
  virtual ~EventSource() = default;

  // The descriptor to poll, or -1 for a source that only has timers.
  virtual int poll_fd() const { return -1; }
  // The poll() events wanted right now (POLLIN, POLLOUT); 0 skips the source.
  virtual short poll_events() const { return 0; }
  // Called after a poll with the events that occurred (never 0).
  virtual void on_ready(short revents) { (void)revents; }

  // When the source next needs attention without any descriptor activity.
  virtual Clock::time_point deadline() const { return Clock::time_point::max(); }
  // Called once the deadline has been reached.
  virtual void on_deadline(Clock::time_point now) { (void)now; }

  // True while the source still holds input it has read but not handed on;
  // the host then skips polling for a while (see poll_if_due).
  virtual bool holds_input() const { return false; }
};

void add_event_source(EventSource* source);
void remove_event_source(EventSource* source);

// One poll() over every source, waiting at most `timeout` (zero: no wait),
// then the deadlines that have passed.
void poll_events(Clock::duration timeout);

// Polls without waiting, but only when it is worth a system call: when no
// source holds buffered input (`input_held`, as a safe point knows it of
// its lines), or about a millisecond has passed since the last poll.
void poll_if_due(bool input_held);

// How many polls have been done, each with the callbacks it ran. Sources
// run their own code only then, so what they report (a line's state) can
// have changed only when this has moved. It never goes back.
unsigned long polls_done();

// Runs the before-wait hooks (the renderer draws there), then waits until a
// descriptor is ready, a deadline passes, or `until`.
void wait_for_events(Clock::time_point until);

// Hooks run before every wait (the renderer draws there; while the program
// is busy it draws on a deadline of its own).
void add_before_wait_hook(std::function<void()> hook);

// The way out: from begin_way_out on, every wait for an output, a line or
// a command to take its last bytes ends by one deadline, `budget` from now,
// so that the program ends in time whatever they do. way_out_patience is
// `own` cut to what is left of it (never below zero); `own` itself before.
void begin_way_out(Clock::duration budget);
Clock::duration way_out_patience(Clock::duration own);

// Clean-up run on every way out (normal exit, signal, exception): the
// terminal session registers the terminal restore here. Each hook runs once.
void add_shutdown_hook(void (*hook)());
void run_shutdown_hooks();

}  // namespace host
