// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The event loop: one poll over descriptors, deadlines, hooks.
#include "host/events.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using host::Clock;

// An event source on the read end of a pipe. It registers its own address with the loop, so it has
// to stay where it was built until the destructor takes it out again.
struct PipeSource : host::EventSource {
  int fds[2] = {-1, -1};
  std::vector<short> ready;
  bool buffered = false;
  PipeSource() {
    EXPECT_EQ(::pipe(fds), 0);
    host::add_event_source(this);
  }
  ~PipeSource() override {
    // Out of the loop first, so that no poll is left with a closed descriptor.
    host::remove_event_source(this);
    ::close(fds[0]);
    ::close(fds[1]);
  }
  int poll_fd() const override { return fds[0]; }
  short poll_events() const override { return POLLIN; }
  // Emptying the pipe matters: poll goes on reporting POLLIN while a byte is left, and later polls
  // would add entries to ready that no put() caused.
  void on_ready(short revents) override {
    ready.push_back(revents);
    char buf[64];
    [[maybe_unused]] ssize_t n = ::read(fds[0], buf, sizeof buf);
  }
  bool holds_input() const override { return buffered; }
  void put() { ASSERT_EQ(::write(fds[1], "x", 1), 1); }
};

// A source with a deadline and no descriptor of its own. It fires once, and can take another
// source out of the loop from within its own callback.
struct TimerSource : host::EventSource {
  Clock::time_point at;
  int fired = 0;
  host::EventSource* remove_on_fire = nullptr;
  explicit TimerSource(Clock::duration in) : at(Clock::now() + in) { host::add_event_source(this); }
  ~TimerSource() override { host::remove_event_source(this); }
  Clock::time_point deadline() const override { return at; }
  void on_deadline(Clock::time_point) override {
    ++fired;
    // The farthest time point stands for no deadline. Left in the past, the old one would still be
    // due at the next poll.
    at = Clock::time_point::max();
    if (remove_on_fire) host::remove_event_source(remove_on_fire);
  }
};

// Each test starts with no sources and no hooks: CTest runs each in a
// process of its own. A source goes when the test's object does.
class EventsTest : public ::testing::Test {};

TEST_F(EventsTest, PollServesReadyDescriptorsOnly) {
  PipeSource a, b;
  host::poll_events(Clock::duration::zero());
  EXPECT_TRUE(a.ready.empty());
  b.put();
  host::poll_events(Clock::duration::zero());
  EXPECT_TRUE(a.ready.empty());
  ASSERT_EQ(b.ready.size(), 1u);
  EXPECT_EQ(b.ready[0], POLLIN);
}

// What the before-wait hook saw; a hook stays for the process, so it holds
// nothing of one test's.
int hook_runs = 0;
bool timer_fired_before_hook = false;
const TimerSource* watched_timer = nullptr;

TEST_F(EventsTest, WaitEndsAtTheNearestDeadlineAfterTheHooks) {
  // The wait below may last 5 s. near is due after 20 ms and far after 10 s, so returning within 2
  // s with only near fired shows that near's deadline ended it.
  TimerSource far(10s), near(20ms);
  watched_timer = &near;
  host::add_before_wait_hook([] {
    ++hook_runs;
    if (watched_timer != nullptr && watched_timer->fired) timer_fired_before_hook = true;
  });
  auto start = Clock::now();
  host::wait_for_events(Clock::now() + 5s);
  // The hook stays registered after this test's timers are gone, so the pointer is cleared before
  // near is destroyed.
  watched_timer = nullptr;
  EXPECT_EQ(near.fired, 1);
  EXPECT_EQ(far.fired, 0);
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_EQ(hook_runs, 1);
  EXPECT_FALSE(timer_fired_before_hook) << "the screen is drawn before the wait, not after";
}

TEST_F(EventsTest, ASourceRemovedByAnotherIsNotServed) {
  PipeSource pipe;
  TimerSource timer(0ms), victim(0ms);
  // Both timers are due at once and each removes the other, so the test holds whichever is served
  // first: a sum of 1 means the removed one was skipped in the same pass.
  timer.remove_on_fire = &victim;
  victim.remove_on_fire = &timer;
  host::poll_events(Clock::duration::zero());
  EXPECT_EQ(timer.fired + victim.fired, 1);
}

TEST_F(EventsTest, BufferedInputDefersTheNextPollAboutAMillisecond) {
  PipeSource pipe;
  pipe.buffered = true;
  // A poll just before the byte is put, so that the ten calls below fall shortly after one.
  host::poll_events(Clock::duration::zero());
  pipe.put();
  for (int i = 0; i < 10; ++i) host::poll_if_due(true);
  EXPECT_TRUE(pipe.ready.empty()) << "no system call while input is buffered";
  std::this_thread::sleep_for(2ms);
  // Stops at the first call that serves the pipe, so one byte gives one entry in ready.
  for (int i = 0; i < 100 && pipe.ready.empty(); ++i) host::poll_if_due(true);
  EXPECT_EQ(pipe.ready.size(), 1u);

  pipe.buffered = false;
  pipe.put();
  host::poll_if_due(false);
  EXPECT_EQ(pipe.ready.size(), 2u) << "with nothing buffered every safe point polls";
}

int shutdown_runs = 0;

TEST_F(EventsTest, ShutdownHooksRunOnce) {
  host::add_shutdown_hook([] { ++shutdown_runs; });
  host::run_shutdown_hooks();
  host::run_shutdown_hooks();
  EXPECT_EQ(shutdown_runs, 1);
}

}  // namespace
