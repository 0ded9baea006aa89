// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The event sources, the one poll() over all of them, and the hooks run
// around waiting and on the way out.
#include "host/events.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "host/power_on.h"

namespace host {

struct EventState {
  std::vector<EventSource*> sources;
  std::vector<std::function<void()>> before_wait_hooks;
  std::vector<void (*)()> shutdown_hooks;
  bool running_hooks = false;
  Clock::time_point last_poll{};
  unsigned calls_since_clock = 0;
  EventSource* last_holder = nullptr;  // the source last found holding input
  bool shutdown_registered_atexit = false;
  // Polls done, each with its callbacks, so that whoever kept a count can
  // tell whether the sources were polled since.
  unsigned long polls = 0;
  Clock::time_point way_out_by = Clock::time_point::max();  // begin_way_out's deadline
};

namespace {

// The event state every safe point reaches.
constinit PoweredOn<EventState> the_events;

}  // namespace

namespace {

using namespace std::chrono_literals;

// The most descriptors one poll() tests; the program has a handful.
constexpr int kMaxPolled = 64;
// How long buffered input may keep the descriptors untested.
constexpr Clock::duration kPollInterval = 1ms;
// poll_if_due reads the clock only every so many calls while input is
// buffered: reading it on every pass would cost more than the test saves.
constexpr unsigned kClockCheckEvery = 32;

using State = EventState;

State& state() { return the_events.part; }

bool is_registered(const EventSource* source) {
  const auto& sources = state().sources;
  return std::find(sources.begin(), sources.end(), source) != sources.end();
}

// Every safe point asks this. In a flood it is one line that holds input
// pass after pass, so the source found last is asked first.
bool any_source_holds_input() {
  State& s = state();
  if (s.last_holder != nullptr && s.last_holder->holds_input()) return true;
  for (EventSource* source : s.sources)
    if (source != s.last_holder && source->holds_input()) {
      s.last_holder = source;
      return true;
    }
  return false;
}

Clock::time_point nearest_deadline() {
  Clock::time_point nearest = Clock::time_point::max();
  for (EventSource* source : state().sources) nearest = std::min(nearest, source->deadline());
  return nearest;
}

timespec to_timespec(Clock::duration d) {
  if (d < Clock::duration::zero()) d = Clock::duration::zero();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(d);
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(d - secs);
  return timespec{static_cast<time_t>(secs.count()), static_cast<long>(nanos.count())};
}

// ppoll() until it succeeds or the time is up; a signal that interrupts it
// (EINTR) only shortens the wait, since its self-pipe is then ready.
int poll_until(pollfd* fds, int count, Clock::time_point until, bool forever) {
  for (;;) {
    timespec ts = to_timespec(until - Clock::now());
    int n = ::ppoll(fds, static_cast<nfds_t>(count), forever ? nullptr : &ts, nullptr);
    if (n >= 0 || errno != EINTR) return n;
  }
}

void run_passed_deadlines() {
  EventSource* due[kMaxPolled];
  int count = 0;
  Clock::time_point now = Clock::now();
  for (EventSource* source : state().sources)
    if (count < kMaxPolled && source->deadline() <= now) due[count++] = source;
  // A callback may remove sources (even others): skip those gone since.
  for (int i = 0; i < count; ++i)
    if (is_registered(due[i])) due[i]->on_deadline(now);
}

void poll_until_time(Clock::time_point until, bool forever) {
  pollfd fds[kMaxPolled];
  EventSource* owners[kMaxPolled];
  int count = 0;
  for (EventSource* source : state().sources) {
    if (count == kMaxPolled) break;
    int fd = source->poll_fd();
    short events = source->poll_events();
    if (fd < 0 || events == 0) continue;
    fds[count] = pollfd{fd, events, 0};
    owners[count++] = source;
  }

  Clock::time_point deadline = nearest_deadline();
  if (deadline < until) {
    until = deadline;
    forever = false;
  }
  int ready = poll_until(fds, count, until, forever);
  state().last_poll = Clock::now();
  state().calls_since_clock = 0;

  for (int i = 0; ready > 0 && i < count; ++i) {
    if (fds[i].revents == 0) continue;
    --ready;
    if (is_registered(owners[i])) owners[i]->on_ready(fds[i].revents);
  }
  run_passed_deadlines();
  ++state().polls;
}

void run_before_wait_hooks() {
  State& s = state();
  if (s.running_hooks) return;  // a hook that waits must not draw inside a draw
  s.running_hooks = true;
  for (size_t i = 0; i < s.before_wait_hooks.size(); ++i) s.before_wait_hooks[i]();
  s.running_hooks = false;
}

}  // namespace

void add_event_source(EventSource* source) {
  if (source != nullptr && !is_registered(source)) state().sources.push_back(source);
}

void remove_event_source(EventSource* source) {
  State& s = state();
  if (s.last_holder == source) s.last_holder = nullptr;
  s.sources.erase(std::remove(s.sources.begin(), s.sources.end(), source), s.sources.end());
}

void poll_events(Clock::duration timeout) {
  if (timeout < Clock::duration::zero()) timeout = Clock::duration::zero();
  poll_until_time(Clock::now() + timeout, false);
}

unsigned long polls_done() { return state().polls; }

void poll_if_due(bool input_held) {
  State& s = state();
  if (input_held) {
    if (++s.calls_since_clock < kClockCheckEvery) return;
    s.calls_since_clock = 0;
    if (Clock::now() - s.last_poll < kPollInterval) return;
  }
  poll_events(Clock::duration::zero());
}

void wait_for_events(Clock::time_point until) {
  run_before_wait_hooks();
  // Input already read but not handed on is something to do now.
  if (any_source_holds_input()) until = Clock::now();
  poll_until_time(until, until == Clock::time_point::max());
}

void add_before_wait_hook(std::function<void()> hook) { state().before_wait_hooks.push_back(std::move(hook)); }

void begin_way_out(Clock::duration budget) {
  State& s = state();
  s.way_out_by = std::min(s.way_out_by, Clock::now() + budget);
}

Clock::duration way_out_patience(Clock::duration own) {
  const Clock::time_point by = state().way_out_by;
  if (by == Clock::time_point::max()) return own;
  return std::min(std::max<Clock::duration>(by - Clock::now(), Clock::duration::zero()), own);
}

void add_shutdown_hook(void (*hook)()) {
  State& s = state();
  s.shutdown_hooks.push_back(hook);
  // A normal exit() is one of the ways out too.
  if (!s.shutdown_registered_atexit) {
    s.shutdown_registered_atexit = true;
    std::atexit(run_shutdown_hooks);
  }
}

void run_shutdown_hooks() {
  // Last registered first; each is taken off the list before it runs, so
  // a hook that ends the process, or a second call, never runs it twice.
  auto& hooks = state().shutdown_hooks;
  while (!hooks.empty()) {
    void (*hook)() = hooks.back();
    hooks.pop_back();
    if (hook != nullptr) hook();
  }
}

}  // namespace host
