// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The simulated serial line: bytes take one character time each way, and
// the line is busy while a byte from the computer is on its way.
#include "sim/paced_line.h"

#include <gtest/gtest.h>

#include "sim/ts440_model.h"

namespace {

using namespace std::chrono_literals;
using sim::Time;

// Drives the line to `until`, collecting what reaches the computer with
// the times it arrived.
struct LineRun {
  sim::Ts440Model rig;
  sim::PacedLine line{rig};
  std::string got;
  std::vector<Time> at;

  void run_until(Time until) {
    while (line.deadline() <= until) pump(line.deadline());
    pump(until);
  }
  void pump(Time now) {
    line.advance(now);
    while (auto byte = line.take()) {
      got.push_back(static_cast<char>(*byte));
      at.push_back(now);
    }
  }
};

TEST(PacedLine, EachByteTakesOneCharacterTimeAndTheLineIsBusyMeanwhile) {
  LineRun run;
  ASSERT_TRUE(run.line.can_send());  // ten bits at 4,800 baud take 2,083 us
  run.line.send('F');
  EXPECT_FALSE(run.line.can_send());
  run.run_until(Time(2082));
  EXPECT_FALSE(run.line.can_send());
  run.run_until(Time(2083));
  EXPECT_TRUE(run.line.can_send());

  // A byte written while busy waits its turn instead of being lost.
  for (char c : std::string("A;IF;")) run.line.send(static_cast<uint8_t>(c));
  run.run_until(200ms);
  ASSERT_EQ(run.got.substr(0, 14), "FA00014085000;");
  // The answer starts after the ";" has arrived and then comes one
  // character time apart.
  EXPECT_EQ(run.at[0], Time(3 * 2083 + 2083));
  EXPECT_EQ(run.at[13] - run.at[0], Time(13 * 2083));
  EXPECT_EQ(run.got.size(), 14u + 38u);
}

TEST(PacedLine, FollowsTheConfiguredSpeedAndFrame) {
  LineRun run;
  run.line.set_speed(1200, 11);  // 8 data bits, parity, one stop bit
  run.line.send('F');
  run.run_until(Time(9165));
  EXPECT_FALSE(run.line.can_send());
  run.run_until(Time(9166));
  EXPECT_TRUE(run.line.can_send());
  run.line.set_speed(0);  // nonsense falls back to the device's own speed
  run.line.send('A');
  run.run_until(Time(9166 + 2082));
  EXPECT_FALSE(run.line.can_send());
  run.run_until(Time(9166 + 2083));
  EXPECT_TRUE(run.line.can_send());
}

TEST(PacedLine, AHundredReportsAreSpreadOverTheirLineTime) {
  LineRun run;
  for (char c : std::string("AI1;")) run.line.send(static_cast<uint8_t>(c));
  run.run_until(1s);
  run.got.clear();
  run.at.clear();
  for (int i = 0; i < 100; ++i)
    for (char c : std::string("UP;")) run.line.send(static_cast<uint8_t>(c));
  run.run_until(20s);
  ASSERT_EQ(run.got.size(), 3800u);
  // 3,800 characters at 480 a second: nearly eight seconds, not a burst.
  EXPECT_GE(run.at.back() - run.at.front(), 7900ms);
}

}  // namespace
