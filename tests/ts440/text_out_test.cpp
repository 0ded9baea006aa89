// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// TS-440 commands go to the transceiver only: TEXT OUT shows what goes on
// the air or into the PK-232, never the transceiver's traffic.
#include <gtest/gtest.h>

#include "harness/operating_fixture.h"

namespace operating {
namespace {

struct RigAction {
  const char* name;
  std::string keys;
  std::string sent;  // what the TS-440 receives
  bool pk232_traffic;  // the action also sends to the PK-232 (and shows it)
};

class TextOutTest : public OperatingTest {
 protected:
  // Rows 20-24, the transmit pane.
  std::string text_out() {
    std::string rows;
    for (int row = 20; row <= 24; ++row) rows += term().row_text(row) + "\n";
    return rows;
  }
};

TEST_F(TextOutTest, Ts440CommandsNeverShowInTextOut) {
  start();
  wait_until_taken();
  // Start-up has sent ";AI1;" and "MD6;" by now, and its PK-232 commands show.
  ASSERT_NE(text_out().find("CMD: BAUDOT"), std::string::npos) << text_out();
  EXPECT_EQ(text_out().find(';'), std::string::npos) << text_out();

  std::string hundred_up;
  for (int i = 0; i < 100; ++i) hundred_up += "UP;";
  const RigAction actions[] = {
      {"tune up", std::string(keys::kUp), "UP;", false},
      {"tune down", std::string(keys::kDown), "DN;", false},
      {"tune up fast", std::string(keys::kPgUp), hundred_up, false},
      {"frequency", keys::F(7) + "A14250\r", "FA00014250000;FN0;", false},
      {"memory channel", keys::F(7) + "M5\r", "MC 05;FN2;", false},
      {"mode menu LSB", keys::F(2) + "1", "MD1;", true},
      {"XMIT in LSB", keys::F(10), "TX;", false},
      {"RCVE in LSB", keys::F(8), "RX;", false},
      {"mode menu BAUDOT", keys::F(2) + "7", "MD6;", true},
  };
  for (const RigAction& action : actions) {
    SCOPED_TRACE(action.name);
    const std::string before = text_out();
    press(action.keys);
    ASSERT_TRUE(rig().wait_for(action.sent)) << rig().received();
    ASSERT_TRUE(wait_no_box()) << term().screen_text();
    wait_until_taken();
    const std::string after = text_out();
    EXPECT_EQ(after.find(';'), std::string::npos) << after;
    if (!action.pk232_traffic) {
      EXPECT_EQ(after, before);
    }
    rig().clear();
  }
}

}  // namespace
}  // namespace operating
