// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// veska-sim's TS-440 driven by Hamlib's own TS-440 backend (model 2002),
// as a rig-control program meets it: every setting is taken, checked by
// Hamlib without an error, and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/hamlib.h"

namespace {

TEST(HamlibDrivesSimulatedTs440, SetsAndReadsFrequencyModePttAndVfo) {
  if (!harness::have_hamlib_programs()) GTEST_SKIP() << "rigctl and rigctld (libhamlib-utils) are not installed";
  harness::SimTs440 sim;
  ASSERT_FALSE(sim.path().empty());
  // Each step: rigctl's commands and what they print (a read prints its
  // value, a mode read its mode and passband; a setting prints nothing).
  struct Step {
    std::vector<std::string> commands;
    std::string printed;
  };
  const Step steps[] = {
      {{"f", "m", "t", "v"}, "14085000\nRTTY\n2200\n0\nVFOA\n"},  // the rig as it starts
      {{"F", "7074000", "f"}, "7074000\n"},
      {{"M", "LSB", "0", "m"}, "LSB\n2200\n"},
      {{"T", "1", "t", "T", "0", "t"}, "1\n0\n"},
      {{"V", "VFOB", "v", "F", "10140000", "f"}, "VFOB\n10140000\n"},
      {{"V", "VFOA", "v", "f"}, "VFOA\n7074000\n"},
  };
  std::vector<std::string> args = {"-m", "2002", "-r", sim.path(), "-s", "4800"};
  std::string expected;
  for (const Step& step : steps) {
    args.insert(args.end(), step.commands.begin(), step.commands.end());
    expected += step.printed;
  }
  harness::RunResult run = harness::rigctl(args);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, expected);
  // A setting Hamlib could not confirm is reported as "... error = ...".
  EXPECT_EQ(run.err.find("error"), std::string::npos) << run.err;
}

}  // namespace
