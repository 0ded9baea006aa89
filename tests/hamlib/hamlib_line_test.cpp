// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The hamlib: line backend through the line interface, on Hamlib's own
// dummy rig (model 1) and its NET rigctl client (model 2): TS-440 commands
// in, TS-440 answers and information reports out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "hamlib/hamlib_line.h"
#include "harness/hamlib.h"
#include "host/events.h"
#include "lines/line.h"

namespace {

using namespace std::chrono_literals;
using host::Clock;

struct HamlibBackend {
  explicit HamlibBackend(const std::string& line_name) : line(hamlib::make_hamlib_line(line_name)) {}
  ~HamlibBackend() {
    if (added) host::remove_event_source(line.get());
    if (line) line->close();
  }
  // Opens the line and waits, in the host's wait, until the worker has
  // opened the rig or failed to.
  bool open(std::string& error) {
    if (!line->open(error)) return false;
    host::add_event_source(line.get());
    added = true;
    for (Clock::time_point give_up = Clock::now() + 60s; !line->waiting_for().empty() && Clock::now() < give_up;)
      host::wait_for_events(Clock::now() + 100ms);
    if (line->line_up()) return true;
    error = line->fault();
    return false;
  }
  // Writes `text` and reads until `needle` has arrived, waiting only in
  // the host's wait.
  std::string exchange(const std::string& text, const std::string& needle) {
    for (char c : text) {
      EXPECT_TRUE(line->can_write());
      line->write_byte(static_cast<uint8_t>(c));
    }
    return read_until(needle);
  }
  std::string read_until(const std::string& needle, Clock::duration timeout = 5s) {
    std::string got;
    Clock::time_point give_up = Clock::now() + timeout;
    while (got.find(needle) == std::string::npos && Clock::now() < give_up) {
      host::wait_for_events(std::min(give_up, Clock::now() + 100ms));
      for (int byte = line->take_byte(); byte >= 0; byte = line->take_byte()) got.push_back(static_cast<char>(byte));
    }
    return got;
  }
  std::unique_ptr<lines::LineBackend> line;
  bool added = false;
};

// The fields of a 38-character report, counted from the "I".
std::string frequency_of(const std::string& report) { return report.substr(2, 11); }

TEST(HamlibLine, AnswersTheTs440CommandsOnTheDummyRig) {
  HamlibBackend rig("hamlib:1");
  std::string error;
  ASSERT_TRUE(rig.open(error)) << error;
  EXPECT_TRUE(rig.line->line_up());
  EXPECT_EQ(rig.line->fault(), "");
  struct Case {
    const char* sent;
    const char* answered;  // up to the last ";" waited for
  };
  const Case cases[] = {
      {"FA00014250000;FA;", "FA00014250000;"},
      {"FB00007040000;FB;", "FB00007040000;"},
      {"MD2;MD;", "MD2;"},
      {"MD6;MD;", "MD6;"},  // FSK is Hamlib's RTTY
      {"FN1;FN;FN0;FN;", "FN1;FN0;"},
      {"ID;", "ID004;"},
      {"AI;", "AI0;"},
      {"ZZ;", "?;"},
      {"MD7;", "?;"},
      {"FN3;", "?;"},
      {"FA0001425;", "?;"},  // eleven digits or nothing
      {"FA00000000000;", "?;"},  // below what the rig receives
      {"FAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA;FA;", "?;FA00014250000;"},  // an overlong command is refused whole
      {"IF;", "IF00014250000     +00000000006000    ;"},
      {"TX;IF;", "IF00014250000     +00000000016000    ;"},
      {"RX;FN1;MD3;IF;", "IF00007040000     +00000000003100    ;"},
      {"FN0;MC 05;MC;", "MC 05;"},
  };
  for (const Case& c : cases) EXPECT_EQ(rig.exchange(c.sent, c.answered), c.answered) << c.sent;
}

TEST(HamlibLine, AutoInformationReportsEachChangeAndARunOfStepsAsOne) {
  HamlibBackend rig("hamlib:1");
  std::string error;
  ASSERT_TRUE(rig.open(error)) << error;
  std::string first = rig.exchange("FA00014250000;MD2;;AI1;", "    ;");
  ASSERT_EQ(first.size(), 38u) << first;
  EXPECT_EQ(frequency_of(first), "00014250000");
  EXPECT_EQ(first[29], '2');
  // A hundred steps, as Ctrl and a cursor key send them, reach the rig.
  std::string steps;
  for (int i = 0; i < 100; ++i) steps += "UP;";
  std::string reports = rig.exchange(steps, "IF00014251000");
  EXPECT_NE(reports.find("IF00014251000"), std::string::npos) << reports;
  EXPECT_EQ(rig.exchange("DN;", "IF00014250990"), "IF00014250990     +00000000002000    ;");
  EXPECT_EQ(rig.exchange("TX;", "    ;"), "IF00014250990     +00000000012000    ;");
  EXPECT_EQ(rig.exchange("RX;AI0;AI;", "AI0;"), "IF00014250990     +00000000002000    ;AI0;");
}

TEST(HamlibLine, StartUpFailuresGiveHamlibsReason) {
  struct Case {
    std::string line_name;
    std::string reason;  // found in the error
  };
  const Case cases[] = {
      {"hamlib:", "expected hamlib:MODEL"},           {"hamlib:x1", "expected hamlib:MODEL"},
      {"hamlib:1@", "expected hamlib:MODEL"},         {"hamlib:1?baud=9600", "speed=N"},
      {"hamlib:999999", "no rig model 999999"},       {"hamlib:2002@/nonexistent/ttyS9", "No such file or directory"},
      {"hamlib:2@127.0.0.1:1", "Connection refused"},
  };
  for (const Case& c : cases) {
    HamlibBackend rig(c.line_name);
    std::string error;
    EXPECT_FALSE(rig.open(error)) << c.line_name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.line_name << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(HamlibLine, ARigctldThatGoesAwayIsALineDownUntilItComesBack) {
  if (!harness::have_hamlib_programs()) GTEST_SKIP() << "rigctl and rigctld (libhamlib-utils) are not installed";
  // The line's poll and its pause before trying again at a third (CTest
  // runs each test in a process of its own, which reads this first).
  ::setenv("VESKA_TIME_SCALE", "0.3", 1);
  harness::Rigctld rigctld;
  ASSERT_TRUE(rigctld.start());
  HamlibBackend rig("hamlib:2@" + rigctld.address());
  std::string error;
  ASSERT_TRUE(rig.open(error)) << error;
  // Reports are on: the first may come before the frequency is set.
  EXPECT_NE(rig.exchange(";AI1;FA00014250000;", "IF00014250000").find("IF00014250000"), std::string::npos);

  rigctld.stop();
  Clock::time_point give_up = Clock::now() + 10s;
  while (rig.line->line_up() && Clock::now() < give_up) rig.read_until("never", 100ms);
  ASSERT_FALSE(rig.line->line_up()) << "the next poll finds rigctld gone";
  EXPECT_FALSE(rig.line->can_write());
  EXPECT_NE(rig.line->fault().find(rigctld.address() + ": "), std::string::npos) << rig.line->fault();

  ASSERT_TRUE(rigctld.start());  // the same port; a fresh dummy rig
  std::string report = rig.read_until("    ;", 10s);
  EXPECT_TRUE(rig.line->line_up()) << rig.line->fault();
  EXPECT_EQ(rig.line->fault(), "");
  EXPECT_EQ(report.size(), 38u) << "the rig as it is now, reported at once: " << report;
}

}  // namespace
