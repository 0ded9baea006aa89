// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// One line for fldigi's modes and Dire Wolf's packet, as the operator meets
// it: veska on fldigi:...?agw=..., the real fldigi as its text modem and two
// real Dire Wolf on PulseAudio null sinks for packet.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "agw/frame.h"
#include "harness/direwolf.h"
#include "harness/fldigi.h"
#include "harness/terminal.h"

namespace {

using namespace harness;
using namespace std::chrono_literals;

constexpr const char* kOwnCall = "QX0TST";  // the harness's station file

// F2's PACKET goes to Dire Wolf, not fldigi: the link comes up, a typed
// line reaches the other station, and F8 ends the link.
TEST(FldigiWithAgw, PacketGoesThroughDireWolfBesideFldigi) {
  if (!have_fldigi_programs() || !have_direwolf()) GTEST_SKIP() << "fldigi, direwolf, pulseaudio or Xvfb missing";
  std::string why;
  if (!enter_own_network(why)) GTEST_SKIP() << "no network namespace of its own here: " << why;
  DireWolfPair pair;
  ASSERT_TRUE(pair.start(why)) << why;
  Air air;
  ASSERT_TRUE(air.up()) << air.error();
  Fldigi fldigi(air, kOwnCall, "a2b", "b2a.monitor");
  ASSERT_TRUE(fldigi.start()) << "fldigi did not answer";

  StationOptions options;
  options.env["VESKA_COM1"] = "fldigi:" + fldigi.address() + "?agw=" + pair.near_address();
  Station station(options);
  station.start();
  Terminal& t = station.term();
  t.send(" ");
  ASSERT_TRUE(t.wait_for_row(2, "BAUDOT", 20s)) << t.screen_text();
  ASSERT_TRUE(pair.wait_for_air(why)) << why;
  ASSERT_TRUE(ask_for_packet_link(t, DireWolfPair::kFarCall, why)) << why;
  EXPECT_EQ(pair.far().wait_for('C').from, kOwnCall);
  ASSERT_TRUE(t.wait_for_text(std::string("*** CONNECTED to ") + DireWolfPair::kFarCall, 20s)) << t.screen_text();
  t.send("VIA DIRE WOLF\r");
  EXPECT_EQ(pair.far().wait_for('D').data, "VIA DIRE WOLF\r");
  EXPECT_FALSE(fldigi.transmitting()) << "fldigi keyed for packet";
  t.send(keys::F(8));
  EXPECT_EQ(pair.far().wait_for('d').from, kOwnCall);
  t.send(keys::AltF(10));
  ASSERT_TRUE(t.wait_for_text("END/ABORT QSO? ")) << t.screen_text();
  t.send("a");
  EXPECT_EQ(t.wait_exit(), 0) << t.screen_text();
}

}  // namespace
