// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// What the bottom frame line tells an operator where the rest of the screen
// stays silent: a PK-232 that never answers, a contact on disk, a frequency
// the rig refuses. The real veska in a terminal, the test's pseudo-terminals
// as the devices.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "harness/operating_fixture.h"
#include "harness/terminal.h"

namespace operating {
namespace {

constexpr int kBottomRow = 25;
constexpr char kBanner[] = "VESKA by QX0ZZ";

// The bottom row is the frame's, corner to corner, whatever it shows.
void expect_framed(harness::Terminal& t) {
  const std::string row = t.row_text(kBottomRow);
  EXPECT_EQ(row.rfind("\u255a", 0), 0u) << row;
  EXPECT_TRUE(row.ends_with("\u255d")) << row;
}

// Its five seconds are two here (VESKA_TIME_SCALE), the notices' three
// about one.
constexpr char kTimeScale[] = "0.4";

TEST(FirstAnswer, APk232ThatSaysNothingIsAskedAboutUntilItsFirstByte) {
  harness::StationOptions options;
  options.env["VESKA_TIME_SCALE"] = kTimeScale;
  harness::Station st(options);
  const auto started = std::chrono::steady_clock::now();
  st.start_ready();
  harness::Terminal& t = st.term();
  // Shown only once the PK-232 has had its five seconds (two).
  if (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(1500)) {
    EXPECT_NE(t.row_text(kBottomRow).find(kBanner), std::string::npos) << t.row_text(kBottomRow);
  }
  ASSERT_TRUE(t.wait_for_row(kBottomRow, "COM1 (PK232): no answer; is it on, and at 1,200 baud?", 20s))
      << t.screen_text();
  expect_framed(t);
  st.pk232.write("cmd:");
  ASSERT_TRUE(t.wait_for_row(kBottomRow, kBanner)) << t.row_text(kBottomRow);
  EXPECT_TRUE(t.wait_for_text("cmd:"));
  EXPECT_EQ(st.exit(), 0);
}

// A station whose PK-232 has answered, so that the line's notice stays away.
class Feedback : public OperatingTest {
 protected:
  void SetUp() override {
    harness::StationOptions options;
    options.env["VESKA_TIME_SCALE"] = kTimeScale;
    start(options);
    pk().write("cmd:");
    ASSERT_TRUE(term().wait_for_text("cmd:")) << term().screen_text();
  }
  bool bottom_shows(std::string_view text, harness::Duration timeout = 5000ms) {
    return term().wait_for_row(kBottomRow, text, timeout);
  }
};

TEST_F(Feedback, AContactOnDiskShowsLoggedForAMoment) {
  start_contact("QL4VK");
  end_contact({"jorn\r", "oakridge\r", "100\r", "599", "589", "\r", "042\r"});
  ASSERT_TRUE(bottom_shows(" QL4VK LOGGED ")) << term().screen_text();
  EXPECT_EQ(station->dir.read("LOG.DAT").size(), 202u);
  expect_framed(term());
  EXPECT_TRUE(bottom_shows(kBanner, 10s)) << term().row_text(kBottomRow);

  // Aborted: nothing on disk, nothing said.
  start_contact("W1AW");
  press(keys::F(5));
  answer("END/ABORT QSO? ", "a");
  ASSERT_TRUE(wait_no_box());
  settle();
  EXPECT_NE(term().row_text(kBottomRow).find(kBanner), std::string::npos) << term().row_text(kBottomRow);
}

TEST_F(Feedback, AFrequencyTheRigRefusesIsShownRefused) {
  press(keys::F(7));
  answer("VFO A or B, Memory (A,B,M): ", "A14500\r");
  ASSERT_TRUE(rig().wait_for("FA00014500000;FN0;")) << rig().received();
  rig().write("?;");
  ASSERT_TRUE(bottom_shows(" 14500.000 KHZ REFUSED ")) << term().screen_text();
  EXPECT_TRUE(bottom_shows(kBanner, 10s)) << term().row_text(kBottomRow);
  clear_lines();

  // Taken: the rig reports the frequency; a refusal after that is not the
  // frequency's (here, of the VFO selection).
  press(keys::F(7));
  answer("VFO A or B, Memory (A,B,M): ", "B7040\r");
  ASSERT_TRUE(rig().wait_for("FB00007040000;FN1;")) << rig().received();
  rig().write(if_report('2', '0', "00007040000") + "?;");
  settle();
  EXPECT_NE(term().row_text(kBottomRow).find(kBanner), std::string::npos) << term().row_text(kBottomRow);
}

}  // namespace
}  // namespace operating
