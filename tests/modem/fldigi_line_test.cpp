// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// VESKA with fldigi where the PK-232 stands, as the operator meets it: the
// real fldigi as VESKA's modem and a second real fldigi as the station at
// the other end, their audio joined by PulseAudio null sinks.
#include <chrono>
#include <memory>
#include <string>

#include "harness/bridges.h"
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

  // The station at the other end, launched at once so that it comes up
  // beside `ours`; far_station_ready() sets it to BAUDOT (its macro 46).
  harness::Fldigi& far_station() {
    far = std::make_unique<harness::Fldigi>(*air, "N0BBB", "b2a", "a2b.monitor");
    far->launch();
    return *far;
  }
  void far_station_ready() {
    ASSERT_TRUE(far->start()) << "the far fldigi did not answer";
    far->call("main.run_macro", {"i:46"});
    ASSERT_TRUE(far->wait_modem("RTTY", "45.45/170")) << far->call("main.get_status1").text;
  }

  bool wait_receiving(harness::Fldigi& fldigi, harness::Duration timeout) {
    for (auto until = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(100ms))
      if (fldigi.call("main.get_trx_state").text == "RX") return true;
    return false;
  }

  // Waits until TEXT IN (rows 4 to 18) shows `text`.
  bool wait_text_in(const std::string& text, harness::Duration timeout) {
    for (auto until = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(20ms)) {
      term().pump();
      for (int row = 4; row <= 18; ++row)
        if (term().row_text(row).find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Waits until fldigi answers `method` with `text`.
  bool wait_answer(const std::string& method, const std::string& text) {
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(100ms))
      if (ours->call(method).text == text) return true;
    return false;
  }

  std::unique_ptr<harness::Air> air;
  std::unique_ptr<harness::Fldigi> ours;
  std::unique_ptr<harness::Fldigi> far;
};

// Typed text goes out in Baudot and the other station decodes it; F8
// returns to receive once its closing line has gone, and what went out is
// echoed in TEXT IN. Shift-F10, the plain switch, keys fldigi as F10 does,
// without the opening line's seven seconds on the air.
TEST_F(FldigiLineTest, BaudotGoesOutAndF8ReturnsToReceiveOnceItHasGone) {
  harness::Fldigi& other = far_station();
  ASSERT_NO_FATAL_FAILURE(start_on_fldigi());
  ASSERT_NO_FATAL_FAILURE(far_station_ready());
  press(keys::ShiftF(10));
  // A caret is a command to fldigi (^r: back to receive) and goes out as none.
  press("QUICK ^rFOX");
  press(keys::F(8));
  EXPECT_TRUE(other.wait_received("QUICK RFOX", 60s)) << other.received();
  EXPECT_TRUE(other.wait_received("K K K", 30s)) << "the closing line\n" << other.received();
  EXPECT_TRUE(wait_receiving(*ours, 10s)) << "fldigi back to receive after the closing line";
  EXPECT_TRUE(wait_text_in("QUICK RFOX", 5s)) << "the echo of what went out\n" << term().screen_text();
  EXPECT_EQ(station->exit(), 0);
}

// The other station's Baudot shows in TEXT IN.
TEST_F(FldigiLineTest, BaudotFromTheOtherStationShowsInTextIn) {
  harness::Fldigi& other = far_station();
  ASSERT_NO_FATAL_FAILURE(start_on_fldigi());
  ASSERT_NO_FATAL_FAILURE(far_station_ready());
  other.transmit("  N0BBB DE QX0TST RYRY 73\n");
  EXPECT_TRUE(wait_text_in("N0BBB DE QX0TST RYRY 73", 60s)) << term().screen_text();
  EXPECT_EQ(station->exit(), 0);
}

// Each mode of the F2 menu becomes fldigi's, and RXREV its reverse.
TEST_F(FldigiLineTest, EachModeChoiceSetsFldigisModem) {
  ASSERT_NO_FATAL_FAILURE(start_on_fldigi());
  struct Choice {
    char digit;
    const char* then;
    const char* modem;
    const char* status;  // the start of fldigi's first status field
  };
  const Choice choices[] = {
      {'6', "", "RTTY", "110/170"},   {'3', "", "CW", ""}, {'8', "", "SITORB", ""}, {'0', "N", "SITORB", ""},
      {'7', "", "RTTY", "45.45/170"},
  };
  for (const Choice& c : choices) {
    choose_mode(c.digit, c.then);
    EXPECT_TRUE(ours->wait_modem(c.modem, c.status))
        << c.digit << ": " << ours->call("modem.get_name").text << " " << ours->call("main.get_status1").text;
  }
  press(keys::ShiftF(3));  // RXREV ON
  EXPECT_TRUE(wait_answer("main.get_reverse", "1")) << "Shift-F3";
  press(keys::ShiftF(4));
  EXPECT_TRUE(wait_answer("main.get_reverse", "0")) << "Shift-F4";
  EXPECT_EQ(station->exit(), 0);
}

// fldigi works no ARQ: the bottom frame line says so, and nothing goes on
// the air, typed text included.
TEST_F(FldigiLineTest, ArqIsRefusedInWordsAndNothingIsSent) {
  ASSERT_NO_FATAL_FAILURE(start_on_fldigi());
  ours->call("tx.get_data");
  choose_mode('0', "Y");
  answer("SELCAL? ", "ABCD");
  EXPECT_TRUE(term().wait_for_row(25, "ARQ ABCD not sent: fldigi has no AMTOR ARQ")) << term().row_text(25);
  press("HELLO HELLO");
  choose_mode('7');  // the keys before it have been taken once fldigi is in Baudot
  ASSERT_TRUE(ours->wait_modem("RTTY", "45.45/170"));
  EXPECT_EQ(ours->call("main.get_trx_state").text, "RX");
  EXPECT_EQ(ours->call("tx.get_data").text, "");
  EXPECT_EQ(station->exit(), 0);
}

// fldigi stopped mid-run is the line-down notice until it is back; started
// again, it is set to the station's mode once more.
TEST_F(FldigiLineTest, FldigiStoppedAndStartedAgainComesBackInTheMode) {
  ASSERT_NO_FATAL_FAILURE(start_on_fldigi());
  choose_mode('6');
  ASSERT_TRUE(ours->wait_modem("RTTY", "110/170"));
  ours->stop();
  EXPECT_TRUE(term().wait_for_row(25, "COM1 (PK232) down: fldigi at " + ours->address(), 10s)) << term().row_text(25);
  ASSERT_TRUE(ours->start());
  EXPECT_TRUE(ours->wait_modem("RTTY", "110/170", 20s)) << ours->call("modem.get_name").text;
  EXPECT_TRUE(wait_gone("COM1 (PK232) down", 10s)) << term().row_text(25);
  EXPECT_EQ(station->exit(), 0);
}

// No fldigi at start-up ends it as a missing device does, with the reason
// and how to start fldigi on standard error.
TEST(FldigiLineStartUp, NoFldigiEndsItWithTheReasonAndHowToStartIt) {
  harness::TempDir dir;
  dir.write("VESKA.MSG", harness::station_file(dir));
  harness::PtyDevice ts440;
  harness::RefusingPort refusing;
  const std::string address = "127.0.0.1:" + std::to_string(refusing.port());
  harness::ProgramOptions p;
  p.argv = {VESKA_BINARY};
  p.cwd = dir.path();
  p.env = {{"VESKA_COM1", "fldigi:" + address}, {"VESKA_COM2", ts440.path()}, {"VESKA_PRN", "/dev/null"}};
  harness::RunResult r = harness::run_program(p);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error Opening COM1 (PK232).\n");
  EXPECT_EQ(r.err.rfind("veska: fldigi at " + address + ": connection refused\nveska: start fldigi first", 0), 0u)
      << r.err;
}

}  // namespace
}  // namespace operating
