// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// TS-440 information reports onto the status line, read back from the
// screen's cells.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "dos/console.h"
#include "screen/video.h"
#include "ts440/protocol/ts440_protocol.h"
#include "ts440/rig.h"

namespace {

// Characters of row `row`, columns `col` to `col + len - 1` (1-based).
std::string cells(int col, int row, int len) {
  std::string text;
  for (int c = col; c < col + len; ++c) {
    bios_set_cursor(row - 1, c - 1);
    uint8_t ch = 0, attr = 0;
    bios_read_cell(&ch, &attr);
    text += static_cast<char>(ch);
  }
  return text;
}

std::string freq_field() { return cells(3, 2, 17); }
std::string ptt_field() { return cells(49, 2, 4); }

void feed(const std::string& bytes) {
  for (unsigned char b : bytes) rig_collect(b);
}

// An information report with the frequency digits `hz11` and any
// characters, valid or not, as its PTT and mode digits.
std::string report(const std::string& hz11, char ptt, char mode) {
  std::string r = ts440::information_report({});
  r.replace(ts440::report::kFrequency, hz11.size(), hz11);
  r[ts440::report::kTransmit] = ptt;
  r[ts440::report::kMode] = mode;
  return r;
}

class RigDecode : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_state = {};
    rig_state = {};
    feed(report("00014000000", '0', '6'));
  }
};

TEST_F(RigDecode, ReportsShowFrequencyModeAndPtt) {
  struct Case {
    std::string reply;
    const char* freq;
    const char* ptt;
    int mode;
  };
  const Case cases[] = {
      {report("00014250000", '0', '2'), "14250.000 KHZ/USB", "RCVE", 2},
      {report("00007040000", '1', '2'), " 7040.000 KHZ/USB", "XMIT", 2},
      {report("00000500000", '0', '5'), " 0500.000 KHZ/AM ", "RCVE", 5},
      {report("00003580123", '0', '3'), " 3580.123 KHZ/CW ", "RCVE", 3},
      {report("00014080000", '0', '0'), "14080.000 KHZ/   ", "RCVE", 0},
      {report("00021080000", '1', '1'), "21080.000 KHZ/LSB", "XMIT", 1},
      {report("00029600000", '0', '4'), "29600.000 KHZ/FM ", "RCVE", 4},
      // A mode digit the table does not know shows, and is stored as, 0.
      {report("00014080000", '0', '9'), "14080.000 KHZ/   ", "RCVE", 0},
      {report("00014080000", '0', 'A'), "14080.000 KHZ/   ", "RCVE", 0},
  };
  for (const Case& c : cases) {
    feed(c.reply);
    EXPECT_EQ(freq_field(), c.freq) << c.reply;
    EXPECT_EQ(ptt_field(), c.ptt) << c.reply;
    EXPECT_EQ(rig_mode, c.mode) << c.reply;
    EXPECT_EQ(std::string(rig_freq), std::string(c.freq, 9)) << c.reply;
  }
}

// A rig of 100 MHz and more (a VHF rig through Hamlib) shows every digit
// (from 10 GHz, to 10 Hz); the field, columns 2 to 20, holds up to 99 GHz,
// and what a wider text left is blanked when a narrower one follows.
TEST_F(RigDecode, FrequenciesOf100MhzAndMoreShowEveryDigit) {
  struct Case {
    std::string hz11;
    const char* field;  // columns 2 to 20
    const char* logged;
  };
  const Case cases[] = {
      {"00145000000", " 145000.000 KHZ/FM ", "145000.000"},  {"00014250000", " 14250.000 KHZ/FM  ", "14250.000"},
      {"01296000000", "1296000.000 KHZ/FM ", "1296000.000"}, {"00007040000", "  7040.000 KHZ/FM  ", " 7040.000"},
      {"10368000000", "10368000.00 KHZ/FM ", "10368000.00"}, {"00433920000", " 433920.000 KHZ/FM ", "433920.000"},
      {"00050313000", " 50313.000 KHZ/FM  ", "50313.000"},
  };
  const std::string separator = cells(21, 2, 1);
  for (const Case& c : cases) {
    feed(report(c.hz11, '0', '4'));
    EXPECT_EQ(cells(2, 2, 19), c.field) << c.hz11;
    EXPECT_EQ(std::string(rig_freq), c.logged) << c.hz11;
    EXPECT_EQ(cells(21, 2, 1), separator) << "the separator's cell is the frame's";
  }
}

TEST_F(RigDecode, PttDigitOtherThanZeroOrOneLeavesThePttField) {
  feed(report("00014250000", '1', '2'));
  feed(report("00007040000", '2', '1'));
  EXPECT_EQ(freq_field(), " 7040.000 KHZ/LSB");
  EXPECT_EQ(ptt_field(), "XMIT");
}

TEST_F(RigDecode, RepliesThatAreNotReportsChangeNothing) {
  const std::string ignored[] = {
      "if00007040000000000000000000012000000;",  // lower case
      "FI00007040000000000000000000012000000;",
      "FA00007040000;",
      "?;",
      "IF00007040000;",  // too short to reach the mode digit
      "IF0000704000000000000000000;",  // 28 characters
      "IF00007040000000000000000000;",  // 29: its semicolon stands at the PTT digit
      ";",
  };
  for (const std::string& reply : ignored) {
    feed(reply);
    EXPECT_EQ(freq_field(), "14000.000 KHZ/FSK") << reply;
    EXPECT_EQ(rig_mode, 6) << reply;
  }
}

TEST_F(RigDecode, ShortestReportDecodedReachesTheModeDigitWithItsSemicolon) {
  // 30 characters: the PTT digit is the report's own, and the semicolon at
  // the mode digit is no mode; what an earlier reply left beyond is unused.
  feed(report("00021080000", '1', '1'));
  const std::string shortest = "IF000070400000000000000000000;";
  ASSERT_EQ(shortest.size(), 30u);
  feed(shortest);
  EXPECT_EQ(freq_field(), " 7040.000 KHZ/   ");
  EXPECT_EQ(ptt_field(), "RCVE");
  EXPECT_EQ(rig_mode, 0);
}

TEST_F(RigDecode, BackToBackReportsEndWithTheSecond) {
  feed(report("00014250000", '1', '2') + report("00003580000", '0', '3'));
  EXPECT_EQ(freq_field(), " 3580.000 KHZ/CW ");
  EXPECT_EQ(ptt_field(), "RCVE");
}

TEST_F(RigDecode, OverLongReplyIsDroppedWholeUpToItsSemicolon) {
  // 39 characters with the semicolon still fit the buffer and decode.
  std::string longest = report("00014250000", '0', '2');
  longest.insert(longest.size() - 1, "0");
  ASSERT_EQ(longest.size(), 39u);
  feed(longest);
  EXPECT_EQ(freq_field(), "14250.000 KHZ/USB");

  // One more and the reply is dropped, including a tail that looks like a
  // report of its own; the next reply decodes normally.
  std::string too_long = "IF00021000000000000000000000011000000XIF00028000000;";
  feed(too_long);
  EXPECT_EQ(freq_field(), "14250.000 KHZ/USB");
  feed(report("00007040000", '1', '1'));
  EXPECT_EQ(freq_field(), " 7040.000 KHZ/LSB");
  EXPECT_EQ(ptt_field(), "XMIT");
}

TEST_F(RigDecode, DamagedFrequencyDigitsKeepTheFieldWidth) {
  // A NUL would end the text, a backspace would move the pen back.
  for (char damage : {'\0', '\b'}) {
    std::string damaged = report("00014250000", '0', '2');
    damaged[7] = damage;
    feed(damaged);
    EXPECT_EQ(freq_field(), "14 50.000 KHZ/USB") << int(damage);
  }
}

}  // namespace
