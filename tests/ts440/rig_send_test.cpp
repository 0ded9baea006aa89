// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Sending to a line that does not move: the TS-440's transmit ring behind a
// line that takes nothing, as when the transceiver is switched off.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "core/keys.h"
#include "pk232/send.h"
#include "serial/com.h"
#include "serial/test_line.h"
#include "station/station_data.h"
#include "ts440/rig_send.h"

namespace {

using testing_line::lines;

class SendToAStuckLine : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_line::register_test_lines();
    station_data = {};  // the TS-440 on COM2
    ASSERT_EQ(com_open(ts440_port, 24, 0, 3, 0, 128, 128), ts440_port);
  }
  void TearDown() override {
    com_close(ts440_port);
    for (const char* name : {"VESKA_COM1", "VESKA_COM2", "VESKA_COM3", "VESKA_COM4"}) unsetenv(name);
  }
};

TEST_F(SendToAStuckLine, WaitsOnceForABurstThenSendsWholeOnceItMoves) {
  lines[2]->writable = false;
  const auto start = std::chrono::steady_clock::now();
  do_key(KEY_PGUP);  // 300 bytes for a ring of 128
  // One wait of the driver's two seconds, not one for each of the
  // fifty-odd commands that find the ring full.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

  // The line moves again: the next command waits for room and goes whole
  // behind what the ring kept.
  lines[2]->writable = true;
  testing_line::run_safe_points(3);
  rig_send("DN;");
  while (com_tx_count(ts440_port) > 0) testing_line::run_safe_points(1);
  testing_line::run_safe_points(4);
  const std::string& sent = lines[2]->sent;
  ASSERT_GE(sent.size(), 128u + 3u);
  EXPECT_EQ(sent.substr(sent.size() - 3), "DN;");
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "UP;";
  EXPECT_EQ(sent.substr(0, sent.size() - 3), hundred.substr(0, sent.size() - 3));
}

}  // namespace
