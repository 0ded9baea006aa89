// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// VESKA with fldigi where the PK-232 stands, as the operator meets it: the
// real fldigi as VESKA's modem and a second real fldigi as the station at
// the other end, their audio joined by PulseAudio null sinks.
#include <chrono>
#include <memory>
#include <string>

#include "harness/fldigi.h"
#include "harness/operating_fixture.h"

namespace operating {
namespace {

class FldigiLineTest : public OperatingTest {
 protected:
  void SetUp() override {
    if (!harness::have_fldigi_programs()) GTEST_SKIP() << "fldigi, pulseaudio and Xvfb are not all installed";
    air = std::make_unique<harness::Air>();
    ASSERT_TRUE(air->up()) << air->error();
    ours = std::make_unique<harness::Fldigi>(*air, "QX0TST", "a2b", "b2a.monitor");
  }

  // veska with `ours` as its PK-232, past its start-up: fldigi in BAUDOT.
  void start_on_fldigi() {
    ASSERT_TRUE(ours->start()) << "fldigi did not answer";
    harness::StationOptions options;
    options.env["VESKA_COM1"] = "fldigi:" + ours->address();
    station = std::make_unique<harness::Station>(options);
    station->start();
    press(" ");
    ASSERT_TRUE(term().wait_for_row(2, "BAUDOT")) << term().screen_text();
    ASSERT_TRUE(ours->wait_modem("RTTY", "45.45/170")) << ours->call("main.get_status1").text;
  }

  // The station at the other end, in `macro`'s RTTY (46: BAUDOT).
  harness::Fldigi& far_station(int macro = 46) {
    far = std::make_unique<harness::Fldigi>(*air, "N0BBB", "b2a", "a2b.monitor");
    EXPECT_TRUE(far->start()) << "the far fldigi did not answer";
    far->call("main.run_macro", {"i:" + std::to_string(macro)});
    return *far;
  }

  bool wait_receiving(harness::Fldigi& fldigi, harness::Duration timeout) {
    for (auto until = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(100ms))
      if (fldigi.call("main.get_trx_state").text == "RX") return true;
    return false;
  }

  std::unique_ptr<harness::Air> air;
  std::unique_ptr<harness::Fldigi> ours;
  std::unique_ptr<harness::Fldigi> far;
};

// Typed text goes out in Baudot and the other station decodes it; F8
// returns to receive once it has gone; the other station's answer shows in
// TEXT IN.
TEST_F(FldigiLineTest, BaudotGoesBothWaysEndToEnd) {
  harness::Fldigi& other = far_station();
  start_on_fldigi();
  ASSERT_TRUE(other.wait_modem("RTTY", "45.45/170"));
  press(keys::F(10));
  press("THE QUICK BROWN FOX");
  press(keys::F(8));
  EXPECT_TRUE(other.wait_received("THE QUICK BROWN FOX", 60s)) << other.received();
  EXPECT_TRUE(other.wait_received("K K K", 30s)) << "the closing line\n" << other.received();
  EXPECT_TRUE(wait_receiving(*ours, 10s)) << "fldigi back to receive after the closing line";

  other.transmit("  N0BBB DE QX0TST RYRY 73\n");
  EXPECT_TRUE(term().wait_for_text("N0BBB DE QX0TST RYRY 73", 60s)) << term().screen_text();
  EXPECT_EQ(station->exit(), 0);
}

}  // namespace
}  // namespace operating
