// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// F7: the VFO and memory-channel dialogue as the TS-440 receives it.
#include <gtest/gtest.h>

#include "harness/operating_fixture.h"

namespace operating {
namespace {

struct VfoCase {
  std::string keys;  // the letter, then the entry
  std::string sent;  // what the TS-440 receives
};

class VfoTest : public OperatingTest {
 protected:
  void run_cases(const std::vector<VfoCase>& cases) {
    for (const VfoCase& c : cases) {
      SCOPED_TRACE("typed: " + c.keys);
      press(keys::F(7));
      ASSERT_TRUE(term().wait_for_text("VFO A or B, Memory (A,B,M): "));
      press(c.keys);
      ASSERT_TRUE(wait_no_box()) << term().screen_text();
      if (!c.sent.empty()) {
        EXPECT_TRUE(rig().wait_for(c.sent)) << rig().received();
      }
      settle();
      EXPECT_EQ(rig().received(), c.sent);
      EXPECT_EQ(pk().received(), "");
      clear_lines();
    }
  }
};

TEST_F(VfoTest, FrequencyEntriesGoBeforeTheVfoSelection) {
  start();
  run_cases({
      {"A14250\r", "FA00014250000;FN0;"},
      {"a14250.5\r", "FA00014250500;FN0;"},
      {"b7040.25\r", "FB00007040250;FN1;"},
      {"A3500\r", "FA00003500000;FN0;"},
      {"A.5\r", "FA00000000500;FN0;"},
      {"B99999.999\r", "FB00099999999;FN1;"},
      {"x1m5\r", "MC 05;FN2;"},  // at the question only A, B and M count
  });
}

TEST_F(VfoTest, EmptyAndRefusedFrequencyEntries) {
  start();
  run_cases({
      {"A\r", "FN0;"},  // Enter alone selects the VFO only
      {"B\r", "FN1;"},
      {"A123456\r", ""},  // six kilohertz digits
      {"A14250.1234\r", ""},  // a fraction finer than 1 Hz
      {"A14X50\r", ""},  // not a digit
      {"A1.2.3\r", ""},  // two points
      {"A0\r", ""},  // 0 Hz
      {"A.\r", ""},
  });
}

TEST_F(VfoTest, MemoryChannels) {
  start();
  run_cases({
      {"M5\r", "MC 05;FN2;"},
      {"m12", "MC 12;FN2;"},  // two characters end the entry by themselves
      {"M7X", "MC 07;FN2;"},
      {"MAB", "MC 00;FN2;"},
      {"M\r", "FN2;"},
  });
}

TEST_F(VfoTest, EscapeSendsNothing) {
  start();
  for (std::string letter : {"", "A", "M"}) {
    SCOPED_TRACE("after: " + letter);
    press(keys::F(7));
    ASSERT_TRUE(term().wait_for_text("VFO A or B, Memory (A,B,M): "));
    press(letter);
    if (!letter.empty()) {
      ASSERT_TRUE(term().wait_for_text(letter == "A" ? "Frequency: " : "Memory Channel: "));
    }
    if (letter == "A") press("142");
    press(keys::kEscape);
    ASSERT_TRUE(wait_no_box());
  }
  settle();
  EXPECT_EQ(rig().received(), "");
}

}  // namespace
}  // namespace operating
