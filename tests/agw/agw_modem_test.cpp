// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The packet modem against two real Dire Wolf on PulseAudio null sinks.
#include "agw/agw_modem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "harness/direwolf.h"
#include "host/events.h"

namespace {

using namespace std::chrono_literals;

// Keeps received text as one running string, and link changes and notices as a list in the order
// they came, so a test can wait on either.
struct Events : pk232::ModemEvents {
  std::string text;
  std::vector<std::string> log;
  void received(std::string_view t) override { text += t; }
  void sent(char) override {}
  void connected() override { log.push_back("connected"); }
  void disconnected(std::string_view why) override { log.push_back("disconnected:" + std::string(why)); }
  void tell(std::string_view words) override { log.push_back("tell:" + std::string(words)); }
  size_t output_waiting() const override { return 0; }
};

// The far station's next frame of `kind`, the modem's poll loop running
// meanwhile.
agw::Frame far_frame(harness::DireWolfPair& pair, char kind) {
  std::optional<agw::Frame> frame;
  // The modem moves only while events are polled, so this wait must keep polling; it gives up
  // after 30 seconds.
  for (auto until = host::Clock::now() + 30s; !frame && host::Clock::now() < until;) {
    host::poll_events(20ms);
    frame = pair.far().take(kind);
  }
  // On a timeout the caller gets an empty frame, whose blank fields fail its comparison.
  return frame ? *frame : agw::Frame{};
}

bool run_until(const std::function<bool()>& done, std::chrono::seconds timeout) {
  for (auto until = host::Clock::now() + timeout; host::Clock::now() < until;) {
    if (done()) return true;
    host::poll_events(50ms);
  }
  // The condition may have come true during the last poll, so it is checked once more.
  return done();
}

TEST(AgwModemAir, ConnectsConversesAndDisconnects) {
  if (!harness::have_direwolf()) GTEST_SKIP() << "direwolf and pulseaudio are not installed";
  std::string why;
  ASSERT_TRUE(harness::enter_own_network(why)) << why;
  harness::DireWolfPair pair;
  ASSERT_TRUE(pair.start(why)) << why;
  agw::use_station_call([] { return std::string("QX0TST"); });
  Events events;
  auto modem = agw::make_modem(pair.near_address(), events);
  ASSERT_TRUE(modem->open(why)) << why;
  // A successful open does not yet mean the modem is up; that takes polling.
  ASSERT_TRUE(run_until([&] { return modem->up(); }, 10s)) << modem->fault();
  modem->set_opmode(pk232::Opmode::kPacket);
  modem->connect(harness::DireWolfPair::kFarCall);
  ASSERT_EQ(far_frame(pair, 'C').from, "QX0TST");
  // Any first entry ends the wait, so a refusal or notice shows up in the next check.
  ASSERT_TRUE(run_until([&] { return !events.log.empty(); }, 20s));
  EXPECT_EQ(events.log[0], "connected");
  modem->send_line("HELLO FROM QX0TST");
  EXPECT_EQ(far_frame(pair, 'D').data, "HELLO FROM QX0TST\r");
  pair.far().send(agw::text(harness::DireWolfPair::kFarCall, "QX0TST", "ROGER\rFINE\r"));
  // Text may arrive in pieces, so wait for the last line's end; each "\r" sent is received as
  // "\r\n".
  ASSERT_TRUE(run_until([&] { return events.text.find("FINE\r\n") != std::string::npos; }, 20s));
  EXPECT_EQ(events.text, "ROGER\r\nFINE\r\n");
  modem->send_line("73");
  // Asked for with no wait after the line: "73" must still reach the far station.
  modem->disconnect();
  EXPECT_EQ(far_frame(pair, 'D').data, "73\r");
  EXPECT_EQ(far_frame(pair, 'd').from, "QX0TST");
}

}  // namespace
