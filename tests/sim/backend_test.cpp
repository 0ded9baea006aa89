// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The simulated devices as COM-port backends, run by the host's wait.
#include <gtest/gtest.h>

#include "host/events.h"
#include "lines/line.h"
#include "sim/backends.h"

namespace {

using namespace std::chrono_literals;
using host::Clock;

struct Backend {
  explicit Backend(const std::string& line_name) {
    sim_register_backends();
    line = lines::make_line_backend(line_name);
  }
  ~Backend() {
    if (added) host::remove_event_source(line.get());
    if (line) line->close();
  }
  void start(long baud) {
    std::string error;
    ASSERT_TRUE(line->open(error)) << error;
    line->configure({baud, 8, 'N', 1});
    host::add_event_source(line.get());
    added = true;
  }
  // Writes `text` as fast as the line takes it and reads until `needle`
  // has arrived, waiting only in the host's wait.
  std::string exchange(const std::string& text, const std::string& needle) {
    std::string got;
    size_t sent = 0;
    Clock::time_point give_up = Clock::now() + 5s;
    while (got.find(needle) == std::string::npos && Clock::now() < give_up) {
      if (sent < text.size() && line->can_write()) {
        line->write_byte(static_cast<uint8_t>(text[sent++]));
        EXPECT_FALSE(line->can_write()) << "busy while the byte is on the line";
        EXPECT_LT(line->deadline(), Clock::time_point::max());
        continue;
      }
      host::wait_for_events(give_up);
      for (int byte = line->take_byte(); byte >= 0; byte = line->take_byte()) got.push_back(static_cast<char>(byte));
    }
    return got;
  }
  std::unique_ptr<lines::LineBackend> line;
  bool added = false;
};

TEST(SimBackend, TheTs440AnswersThroughThePlatform) {
  Backend rig("sim:ts440");
  rig.start(4800);
  EXPECT_EQ(rig.exchange("FA;", ";"), "FA00014085000;");
  std::string reports = rig.exchange(";AI1;FA00007040000;", "IF00007040000");
  EXPECT_EQ(reports.substr(0, 13), "IF00014085000") << "switching reports on sends one";
  EXPECT_EQ(rig.line->modem_inputs() & lines::kModemCts, lines::kModemCts);
}

TEST(SimBackend, ThePk232SpeaksFirstAndTakesOptions) {
  Backend pk("sim:pk232?seed=7&speed=20");
  pk.start(1200);
  EXPECT_EQ(pk.exchange("", "cmd:"), "\r\nPK-232 SIMULATOR READY\r\ncmd:");
  // Once in Baudot, at twenty times the speed, the first CQ comes within a
  // fraction of a second.
  std::string band = pk.exchange(
      "\x03"
      "BAUDOT\r",
      "CQ CQ CQ DE");
  EXPECT_NE(band.find("CQ CQ CQ DE"), std::string::npos) << band;
}

TEST(SimBackend, ABadNameFailsToOpenWithTheReason) {
  for (const char* line_name : {"sim:tx500", "sim:pk232?seed=x", "sim:pk232?colour=red", "sim:ts440?seed"}) {
    Backend bad(line_name);
    std::string error;
    EXPECT_FALSE(bad.line->open(error)) << line_name;
    EXPECT_NE(error.find(line_name), std::string::npos) << error;
  }
}

}  // namespace
