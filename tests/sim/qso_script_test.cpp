// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The made-up station on the simulated band: what it reads from the
// operator's transmissions, and the contact it runs.
#include "sim/qso_script.h"

#include <gtest/gtest.h>

#include <regex>

#include "drive.h"
#include "sim/charsets.h"
#include "sim/pk232_model.h"

namespace {

using namespace std::chrono_literals;
using sim::QsoScript;
using sim::Time;

// Tests the simulated station in three steps: reading one transmission, running the script alone,
// and a whole contact through the PK-232 model. The script tests use Band, which jumps from one
// script deadline to the next, so minutes of silence cost no real time. They first take the
// station's call from its opening CQ, because the overs that follow must be addressed to that
// call. The last test checks the Baudot shift handling that the text on the simulated air depends
// on.
TEST(ReadOperator, FindsCallNameAndQthInWhatWentOut) {
  struct Case {
    const char* over;
    const char* call;
    const char* name;
    const char* qth;
  };
  const Case cases[] = {
      // The CALL message, as ASCII sends it and as Baudot (no "+") does.
      {"QA1BC QA1BC QA1BC DE QX0TST QX0TST +SAM+ IN TESTVILLE\rK K PSE", "QX0TST", "SAM", "TESTVILLE"},
      {"QA1BC QA1BC QA1BC DE QX0TST QX0TST SAM IN TESTVILLE\rK K PSE", "QX0TST", "SAM", "TESTVILLE"},
      {"qa1bc de qx0tst name is ann qth new haven k", "QX0TST", "ANN", "NEW HAVEN"},
      {"\r12/20/26 - 02:10\r QA1BC DE QX0TST\rOP BOB\r", "QX0TST", "", ""},
      {"CQ CQ CQ DE QX0TST QX0TST\rK K PSE", "QX0TST", "", ""},
      {"RYRYRYRY\rQA1BC DE QX0TST/P\r", "QX0TST/P", "", ""},
      {"QX0TST QA1BC", "", "", ""},  // no DE
      {"QX0TST DE QA1BC", "", "", ""},  // only the station's own call after DE
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    // The second argument is the station's own call, which is not taken for the operator's:
    // "QX0TST DE QA1BC" leaves all three fields empty. Lower-case text comes back in capitals, and
    // the closing K of "new haven k" is not part of the QTH.
    sim::HeardOperator heard = sim::read_operator(c.over, "QA1BC");
    EXPECT_EQ(heard.call, c.call) << c.over;
    EXPECT_EQ(heard.name, c.name) << c.over;
    EXPECT_EQ(heard.qth, c.qth) << c.over;
  }
}

// Runs the script alone on a virtual clock.
struct Band {
  explicit Band(uint64_t seed = 5) : script(seed) { script.start(Time(0)); }
  // Returns what was sent up to and including `until`, in order. The loop ends only once advance()
  // has moved the deadline past `until`, so a busy frequency must push the deadline on too.
  std::vector<std::string> run_until(Time until, bool busy = false) {
    std::vector<std::string> sent;
    while (script.deadline() <= until) {
      // Should the deadline lie before the clock, the clock wins, so the script does not see time
      // run backwards.
      now = std::max(now, script.deadline());
      script.advance(now, busy);
      for (auto& text : script.take_transmissions()) sent.push_back(text);
    }
    // The clock stops at `until` and not at the last deadline, so a caller's `band.now + 2s`
    // counts from the end of the previous wait.
    now = until;
    return sent;
  }
  QsoScript script;
  Time now{0};
};

// The call in a CQ ("CQ CQ CQ DE QA1BC QA1BC"), or "".
std::string call_in_cq(const std::string& text) {
  const std::string mark = "CQ CQ CQ DE ";
  const size_t at = text.find(mark);
  if (at == std::string::npos) return "";
  const size_t from = at + mark.size();
  // In "CQ CQ CQ DE QA1BC QA1BC" the mark ends at 12 and the next space is at 17, which gives the
  // five characters QA1BC. With no space or CR after the call, the count is huge and substr stops
  // at the end of the text.
  return text.substr(from, text.find_first_of(" \r", from) - from);
}

// The station's first CQ, and its call.
std::string first_cq_call(Band& band) {
  const std::vector<std::string> cq = band.run_until(4s);
  // Silence or more than one transmission gives "", as does a text without the CQ mark. Either way
  // the band's clock is left at 4 s.
  return cq.size() == 1 ? call_in_cq(cq[0]) : "";
}

std::string call_message(const std::string& station) {
  return "\r\rRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYR\r" + station + " " + station + " " + station +
         " DE QX0TST QX0TST +SAM+ IN TESTVILLE\rK K PSE";
}

TEST(QsoScript, CallsCqFirstWithinSecondsThenEveryHalfMinute) {
  Band band;
  std::vector<std::string> first = band.run_until(3500ms);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], band.script.cq_text());
  EXPECT_NE(call_in_cq(first[0]), "") << first[0];
  // Together the two windows place the second CQ after 27.5 s and no later than 39.5 s.
  EXPECT_EQ(band.run_until(3500ms + 24s).size(), 0u);
  EXPECT_EQ(band.run_until(3500ms + 36s).size(), 1u);
  // A busy frequency holds the station back.
  EXPECT_EQ(band.run_until(band.now + 40s, true).size(), 0u);
  // The CQ held back is not lost: it goes out within four seconds of the frequency falling quiet,
  // and once only.
  EXPECT_EQ(band.run_until(band.now + 4s).size(), 1u);
}

TEST(QsoScript, AnswersTheCallSignsAndSignsOff) {
  Band band;
  const std::string call = first_cq_call(band);
  ASSERT_NE(call, "");
  band.script.operator_over(call_message(call), band.now);
  std::vector<std::string> answer = band.run_until(band.now + 2s);
  ASSERT_EQ(answer.size(), 1u);
  // The middle part is made a std::string by hand because the braced list needs one element type
  // for all its parts.
  for (const std::string& part : {"QX0TST DE " + call, std::string("GD SAM "), "HW? QX0TST DE " + call + " K"})
    EXPECT_NE(answer[0].find(part), std::string::npos) << part << " in " << answer[0];
  // Report, name and QTH are invented by the station, so only their shape is checked. The \b after
  // the report rejects a fourth digit.
  for (const char* part : {"UR RST [1-5][1-9][1-9]\\b", "NAME [A-Z]+\\b", "QTH [A-Z]+"})
    EXPECT_TRUE(std::regex_search(answer[0], std::regex(part))) << part << " in " << answer[0];

  EXPECT_TRUE(band.run_until(band.now + 60s).empty()) << "no CQ while in contact";
  // This over does not repeat the operator's name, so the SAM in the sign-off must have been
  // remembered from the first one.
  band.script.operator_over("\r" + call + " DE QX0TST\rTNX FER RPRT 73\rK K K\r", band.now);
  std::vector<std::string> sign_off = band.run_until(band.now + 2s);
  ASSERT_EQ(sign_off.size(), 1u);
  EXPECT_NE(sign_off[0].find("TNX FER QSO SAM 73"), std::string::npos);
  EXPECT_NE(sign_off[0].find("QX0TST DE " + call + " SK"), std::string::npos);
  const std::vector<std::string> next = band.run_until(band.now + 40s);
  ASSERT_EQ(next.size(), 1u) << "calling CQ again";
  EXPECT_NE(call_in_cq(next[0]), call) << "the next CQ comes from another station";
}

TEST(QsoScript, AnswersTheOperatorsCq) {
  Band band;
  const std::string call = first_cq_call(band);
  band.script.operator_over("\rCQ CQ CQ DE QX0TST QX0TST\rK K PSE", band.now);
  std::vector<std::string> call_back = band.run_until(band.now + 2s);
  ASSERT_EQ(call_back.size(), 1u);
  // A CQ names no station, so the reply is just a call: the operator's sign twice, the station's
  // own three times. The report waits until the operator has called this station.
  EXPECT_EQ(call_back[0], "\r\nQX0TST QX0TST DE " + call + " " + call + " " + call + " K\r\n");
  band.script.operator_over(call_message(call), band.now);
  std::vector<std::string> answer = band.run_until(band.now + 2s);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0], band.script.answer_text());
}

TEST(QsoScript, IgnoresOversNotMeantForItAndGivesUpOnSilence) {
  Band band;
  const std::string call = first_cq_call(band);
  band.script.operator_over("QA9ZZ DE QX0TST", band.now);  // someone else
  band.script.operator_over("RYRYRY", band.now);
  // The wait ends at 24 s, before the next CQ is due, so anything sent here would be an answer to
  // one of the two overs.
  EXPECT_EQ(band.run_until(band.now + 20s).size(), 0u);
  band.script.operator_over(call_message(call), band.now);
  ASSERT_EQ(band.run_until(band.now + 2s).size(), 1u) << "the answer";
  EXPECT_EQ(band.run_until(band.now + 121s).size(), 0u) << "given up in silence";
  // Counting the 2 s spent on the answer, the station returns to CQ between 123 s and 129 s after
  // the operator's over.
  EXPECT_EQ(band.run_until(band.now + 6s).size(), 1u) << "back to calling CQ";
}

// The whole contact as VESKA runs it, byte for byte, through the PK-232:
// start-up, F6 (CALL), then F10, typed text and F8.
TEST(QsoScript, ACompleteContactThroughThePk232) {
  sim::Pk232Model pk({7, 1.0});
  simtest::Drive drive(pk);
  // The literal is split after \x03 because a hex escape takes in all hex digits that follow, and
  // the E and C of ECHO are hex digits.
  drive.send(
      "\x03"
      "ECHO OFF\rUSOS ON\rEAS ON\r");
  drive.send("DAYTIME 0000021000\rAMTOR\rBAUDOT\r");
  ASSERT_TRUE(drive.run_until_text("CQ CQ CQ DE ", 10s));
  // Waiting for the end of the CQ as well keeps call_in_cq from reading a call that has only half
  // arrived.
  ASSERT_TRUE(drive.run_until_text("PSE K\r\n", 20s));
  const std::string call = call_in_cq(drive.take());
  ASSERT_NE(call, "");

  drive.send("\x03X\r" + call_message(call) + "\x04");
  Time sent = drive.now();
  ASSERT_TRUE(drive.run_until_text("K K PSE", 40s)) << "the echo as sent";
  // Seven character times, one for each character of "K K PSE", lead from the start of that text
  // to the end of the over.
  Time over_ends = drive.time_of("K K PSE") + 7 * pk.air_char_time(sim::TextMode::kBaudot);
  ASSERT_TRUE(drive.run_until_text("HW? QX0TST DE " + call + " K\r\n", 60s));
  EXPECT_GE(drive.time_of("\r\nQX0TST DE " + call), over_ends + 2s);
  // Every character the Baudot code carries, at six a second: the "+"
  // signs take no time.
  size_t on_air = sim::on_air(sim::TextMode::kBaudot, call_message(call)).size();
  // Exact equality leaves no room for a pause before the first character or between two of them.
  // The cast keeps the duration signed, as a size_t factor would make it unsigned.
  EXPECT_EQ(over_ends - sent, static_cast<long>(on_air) * pk.air_char_time(sim::TextMode::kBaudot));
  EXPECT_TRUE(std::regex_search(drive.out(), std::regex("\\bNAME [A-Z]+\\b"))) << drive.out();
  drive.take();

  // Both sends belong to one over, which the \x04 at the end of the second closes.
  drive.send("\x03X\r\r" + call + " DE QX0TST\rR R TNX 599 73\r");
  drive.send("\r" + call + " DE QX0TST\rK K K\r\x04");
  ASSERT_TRUE(drive.run_until_text(" SK\r\n", 60s));
  EXPECT_NE(drive.out().find("TNX FER QSO SAM 73 ES GUD DX"), std::string::npos);
}

TEST(Baudot, UnshiftOnSpaceDecidesWhatFollowsAFigureAndASpace) {
  // A sender relying on unshift-on-space sends no letters shift after the
  // space in "HW? QX": only a receiver with USOS on reads it right.
  std::vector<uint8_t> codes = sim::baudot::encode("hw? qx0tst 599 de");
  auto decoded = [&](bool usos) {
    // A new decoder for each run, so no shift state carries over from the run before.
    sim::baudot::Decoder decoder(usos);
    std::string text;
    for (uint8_t code : codes)
      if (auto c = decoder.decode(code)) text.push_back(*c);
    return text;
  };
  EXPECT_EQ(decoded(true), "HW? QX0TST 599 DE");
  // Without USOS the figures shift sent for "?" outlasts the space, so Q and X read as 1 and /.
  // The 0 is a figure either way, and the letters shift sent before TST puts the text right until
  // the figures of 599 turn DE into $3.
  EXPECT_EQ(decoded(false), "HW? 1/0TST 599 $3");
  EXPECT_EQ(sim::baudot::encode("A+B"), (std::vector<uint8_t>{0x03, 0x19})) << "no code for +";
}

}  // namespace
