// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The simulated TS-440's command set and its information report.
#include "sim/ts440_model.h"

#include <gtest/gtest.h>

#include <memory>

#include "drive.h"
#include "sim/ptt_line.h"

namespace {

using namespace std::chrono_literals;
using sim::Ts440Model;

// Sends the commands and returns what the rig wrote back. The Drive is new on each call but the
// rig is not, so settings last from one call to the next.
std::string answer(Ts440Model& rig, std::string_view commands) {
  simtest::Drive drive(rig);
  drive.send(commands);
  return drive.take();
}

// Field positions of the 38-character report, counted from the "I".
struct Report {
  // The accessors index straight into the text and do not check its length, so a test must first
  // assert that it has 38 characters.
  explicit Report(std::string text) : raw(std::move(text)) {}
  std::string frequency() const { return raw.substr(2, 11); }
  char transmit() const { return raw[28]; }
  char mode() const { return raw[29]; }
  char function() const { return raw[30]; }
  std::string channel() const { return raw.substr(26, 2); }
  std::string raw;
};

TEST(Ts440Model, InformationReportHasTheIc10Layout) {
  Ts440Model rig;
  // Mode 2 and transmit differ from what a new rig reports (mode 6, receiving), so those fields
  // cannot match by merely showing the defaults.
  answer(rig, "FA00014250000;MD2;TX;");
  Report report(rig.info_report());
  ASSERT_EQ(report.raw.size(), 38u);
  EXPECT_EQ(report.raw.substr(0, 2), "IF");
  EXPECT_EQ(report.frequency(), "00014250000");
  EXPECT_EQ(report.raw.substr(13, 5), "     ");
  EXPECT_EQ(report.raw.substr(18, 5), "+0000");  // RIT/XIT offset
  EXPECT_EQ(report.raw.substr(23, 3), "000");  // RIT, XIT, and the fixed 0
  EXPECT_EQ(report.channel(), "00");
  EXPECT_EQ(report.transmit(), '1');
  EXPECT_EQ(report.mode(), '2');
  EXPECT_EQ(report.function(), '0');
  EXPECT_EQ(report.raw.substr(31, 2), "00");  // scan, split
  EXPECT_EQ(report.raw.substr(33), "    ;");
  // The report asked for over the line must equal the one taken directly from the model.
  EXPECT_EQ(answer(rig, "IF;"), report.raw);
}

TEST(Ts440Model, AnswersQueriesAndRefusesWhatItDoesNotKnow) {
  struct Case {
    const char* sent;
    const char* answered;
  };
  // An accepted setting is silent, so such rows add a query to show that it took effect:
  // "FA00014250000;FA;" gives one answer, not two. A refused command gives "?;".
  const Case cases[] = {
      {"FA;", "FA00014085000;"},
      {"ID;", "ID004;"},  // its identity, asked after every setting by rig-control programs
      {"FB;", "FB00007040000;"},
      {"FA00014250000;FA;", "FA00014250000;"},
      {"FB00003580500;FB;", "FB00003580500;"},
      {"FN;", "FN0;"},
      {"MD;", "MD6;"},
      {"MC;", "MC 00;"},
      {"MC05;MC;", "MC 05;"},
      {"MC 07;MC;", "MC 07;"},
      {"AI;", "AI0;"},
      {";", ""},  // the lone semicolon that leads ";AI1;"
      {"\r\n", ""},
      {"ZZ;", "?;"},
      {"fa;", "?;"},  // commands are upper case
      {"FA0001425;", "?;"},  // eleven digits or nothing
      {"FA00099000000;", "?;"},  // above 30 MHz
      {"FA0001425000X;", "?;"},  // not a digit
      {"MD0;", "?;"},
      {"MD7;", "?;"},
      {"FN3;", "?;"},
      {"AI2;", "?;"},
      {"MC 5;", "?;"},
      {"MC 50;", "?;"},  // one digit; an empty channel
      {"UP1;", "?;"},
      {"RX0;", "?;"},
      {"IF0;", "?;"},
      {"ID1;", "?;"},
      {"FAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA;FA;", "?;FA00014085000;"},  // an overlong line
  };
  for (const Case& c : cases) {
    // A new rig for each row, so that a frequency or channel set in one cannot change the defaults
    // another expects.
    Ts440Model rig;
    EXPECT_EQ(answer(rig, c.sent), c.answered) << "sent " << c.sent;
  }
}

TEST(Ts440Model, AutoInformationReportsEveryChangeOfState) {
  struct Case {
    const char* command;
    const char* frequency;
    char transmit, mode, function;
    const char* channel;
  };
  // Each command in turn, from the state the previous ones left.
  const Case steps[] = {
      {"FA00014250000;", "00014250000", '0', '6', '0', "00"},
      {"UP;", "00014250010", '0', '6', '0', "00"},
      {"DN;", "00014250000", '0', '6', '0', "00"},
      {"MD2;", "00014250000", '0', '2', '0', "00"},
      {"TX;", "00014250000", '1', '2', '0', "00"},
      {"RX;", "00014250000", '0', '2', '0', "00"},
      {"FN1;", "00007040000", '0', '2', '1', "00"},
      {"FB00007035500;", "00007035500", '0', '2', '1', "00"},
      {"MC 04;", "00007035500", '0', '2', '1', "04"},
      {"FN2;", "00014085000", '0', '2', '2', "04"},
      {"UP;", "00014085010", '0', '2', '2', "04"},  // steps the channel's frequency
      {"FN0;", "00014250000", '0', '2', '0', "04"},
  };
  // One rig for the whole table, so the order of the steps matters. FN1 shows 7040000 because that
  // is the second VFO's frequency, and the final FN0 shows 14250000 again because the UP before it
  // moved only the channel's.
  Ts440Model rig;
  EXPECT_EQ(answer(rig, ";AI1;").size(), 38u);  // switching on reports at once
  for (const Case& step : steps) {
    std::string reply = answer(rig, step.command);
    // The length also counts the reports: 38 characters are exactly one, so a step that reported
    // twice or not at all stops the test here.
    ASSERT_EQ(reply.size(), 38u) << step.command << " gave " << reply;
    Report report(reply);
    EXPECT_EQ(report.frequency(), step.frequency) << step.command;
    EXPECT_EQ(report.transmit(), step.transmit) << step.command;
    EXPECT_EQ(report.mode(), step.mode) << step.command;
    EXPECT_EQ(report.function(), step.function) << step.command;
    EXPECT_EQ(report.channel(), step.channel) << step.command;
  }
  // Reporting is still on at this point, so an extra report would show up behind the answer.
  EXPECT_EQ(answer(rig, "FA;"), "FA00014250000;") << "a query is no change";
  EXPECT_EQ(answer(rig, "ZZ;"), "?;") << "a refused command is no change";
  // Switching off sends no last report, and the step after it is silent too.
  EXPECT_EQ(answer(rig, "AI0;UP;"), "");
}

TEST(Ts440Model, ReportsTransmitWhileThePttLineIsKeyed) {
  // The line is shared: the test holds one pointer and the model the other, so setting `keyed`
  // acts on the rig without any command.
  auto ptt = std::make_shared<sim::PttLine>();
  Ts440Model rig(ptt);
  // This Drive is kept for the whole test because the reports come unasked, as time passes, and
  // not in reply to something sent.
  simtest::Drive drive(rig);
  drive.send("AI1;");
  drive.take();
  ptt->keyed = true;
  // Changing the line sends nothing by itself; the model notices it when time moves on, here
  // within a millisecond.
  drive.run_for(1ms);
  ASSERT_EQ(drive.out().size(), 38u) << drive.out();
  EXPECT_EQ(Report(drive.take()).transmit(), '1');
  // The reply is collected by the helper's own Drive, so the 38 characters counted after the line
  // is released are the new report alone.
  EXPECT_EQ(answer(rig, "RX;").substr(28, 1), "1") << "RX does not unkey the line";
  ptt->keyed = false;
  drive.run_for(1ms);
  ASSERT_EQ(drive.out().size(), 38u) << drive.out();
  EXPECT_EQ(Report(drive.take()).transmit(), '0');
  drive.run_for(1ms);
  EXPECT_EQ(drive.out(), "") << "one report for each change";
}

TEST(Ts440Model, TuningStopsAtTheEdgesOfTheRange) {
  Ts440Model rig;
  // Steps are 10 Hz. Three down from 30010 would reach 29980, and two up from 29999990 would reach
  // 30000010, if nothing held them at the edge.
  answer(rig, "FA00000030010;DN;DN;DN;");
  EXPECT_EQ(rig.vfo_a(), Ts440Model::kLowest);
  answer(rig, "FA00029999990;UP;UP;");
  EXPECT_EQ(rig.vfo_a(), Ts440Model::kHighest);
}

TEST(Ts440Model, AHundredStepsSendAHundredReports) {
  Ts440Model rig;
  std::string steps;
  for (int i = 0; i < 100; ++i) steps += "UP;";
  answer(rig, "AI1;");
  // The hundred commands go in one write, so the rig must queue 3800 characters of reports without
  // losing any.
  std::string reports = answer(rig, steps);
  EXPECT_EQ(reports.size(), 100u * 38u);
  // The last report starts at 99 * 38 = 3762. A hundred steps of 10 Hz from 14085000 make
  // 14086000.
  EXPECT_EQ(reports.substr(99 * 38, 13), "IF00014086000");
}

}  // namespace
