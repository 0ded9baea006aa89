// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Packet as the operator works it with Dire Wolf in place of the PK-232:
// the real veska in a terminal on an agw: line to a real Dire Wolf, whose
// audio reaches a second Dire Wolf, the other station, through PulseAudio
// null sinks; the test works the other station through its AGW port.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "agw/frame.h"
#include "harness/direwolf.h"
#include "harness/terminal.h"

namespace {

using namespace harness;
using namespace std::chrono_literals;

constexpr int kBottomRow = 25;
constexpr const char* kOwnCall = "QX0TST";  // the harness's station file

// Two Dire Wolf in a network of the test's own, and veska on the near one
// through the agw: line's default address.
class PacketLine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_direwolf()) GTEST_SKIP() << "direwolf and pulseaudio are not installed";
    std::string why;
    if (!enter_own_network(why)) GTEST_SKIP() << "no network namespace of its own here: " << why;
    ASSERT_TRUE(pair.start(why)) << why;
  }
  // veska on the near Dire Wolf, past its start-up; `time_scale` shortens
  // its waits (VESKA_TIME_SCALE).
  void start_veska(const std::string& time_scale = "1") {
    StationOptions options;
    options.env["VESKA_COM1"] = "agw";
    options.env["VESKA_TIME_SCALE"] = time_scale;
    station = std::make_unique<Station>(options);
    station->start();
    term().send(" ");
    ASSERT_TRUE(term().wait_for_row(2, "BAUDOT", 20s)) << term().screen_text();
  }
  Terminal& term() { return station->term(); }
  // F2's PACKET, F10 and the far station's call, until the link is up.
  void connect_to_far_station() {
    Terminal& t = term();
    std::string why;
    ASSERT_TRUE(pair.wait_for_air(why)) << why;
    ASSERT_TRUE(ask_for_packet_link(t, DireWolfPair::kFarCall, why)) << why;
    EXPECT_EQ(pair.far().wait_for('C').from, kOwnCall);
    ASSERT_TRUE(t.wait_for_text(std::string("*** CONNECTED to ") + DireWolfPair::kFarCall, 20s)) << t.screen_text();
  }
  // Alt-F10, the contact F10 began abandoned at the question.
  void exit_abandoning_contact() {
    term().send(keys::AltF(10));
    ASSERT_TRUE(term().wait_for_text("END/ABORT QSO? ")) << term().screen_text();
    term().send("a");
    EXPECT_EQ(term().wait_exit(), 0) << term().screen_text();
  }

  DireWolfPair pair;
  std::unique_ptr<Station> station;
};

// F2's PACKET, F10 and the other station's call: the link comes up, a line
// typed reaches the other station, its answer is in TEXT IN, and F8 ends
// the link once the last line typed has gone.
TEST_F(PacketLine, AContactConnectedTextBothWaysDisconnected) {
  ASSERT_NO_FATAL_FAILURE(start_veska());
  Terminal& t = term();
  ASSERT_NO_FATAL_FAILURE(connect_to_far_station());

  t.send("HELLO FROM QX0TST\r");
  EXPECT_EQ(pair.far().wait_for('D').data, "HELLO FROM QX0TST\r");
  pair.far().send(agw::text(DireWolfPair::kFarCall, kOwnCall, "ROGER, NAME IS BRAM\r"));
  EXPECT_TRUE(t.wait_for_text("ROGER, NAME IS BRAM", 20s)) << t.screen_text();

  t.send("73\r");
  t.send(keys::F(8));
  EXPECT_EQ(pair.far().wait_for('D').data, "73\r");
  EXPECT_EQ(pair.far().wait_for('d').from, kOwnCall);
  EXPECT_TRUE(t.wait_for_text("*** DISCONNECTED", 20s)) << t.screen_text();
  EXPECT_EQ(t.row_text(kBottomRow).find("down"), std::string::npos) << t.row_text(kBottomRow);
  // The contact is still the operator's to log; here it is abandoned.
  exit_abandoning_contact();
}

// Dire Wolf stopped while a link is up: the link ends ("*** DISCONNECTED")
// and the line-down notice stays until Dire Wolf is started again and
// taken up by itself.
TEST_F(PacketLine, ADireWolfThatGoesAwayIsALineDownUntilItComesBack) {
  // The waits between tries half as long; VESKA's wait for an answer too,
  // which leaves Dire Wolf (it takes up a new client within a second) five
  // seconds to answer the registration on a busy machine.
  ASSERT_NO_FATAL_FAILURE(start_veska("0.5"));
  ASSERT_NO_FATAL_FAILURE(connect_to_far_station());
  Terminal& t = term();
  pair.stop_near();
  ASSERT_TRUE(t.wait_for_row(kBottomRow, "COM1 (PK232) down: 127.0.0.1:8000: ", 20s)) << t.row_text(kBottomRow);
  EXPECT_TRUE(t.wait_for_text("*** DISCONNECTED")) << t.screen_text();
  std::string why;
  ASSERT_TRUE(pair.start_near(why)) << why;
  for (auto give_up = std::chrono::steady_clock::now() + 40s;
       t.row_text(kBottomRow).find("down") != std::string::npos && std::chrono::steady_clock::now() < give_up;)
    t.pump_wait(100ms);
  EXPECT_EQ(t.row_text(kBottomRow).find("down"), std::string::npos) << t.row_text(kBottomRow);
  exit_abandoning_contact();
}

}  // namespace
