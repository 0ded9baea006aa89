// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The simulated PK-232: command mode, transmitting with its echo, the
// packet link, and what the band shows while receiving.
#include "sim/pk232_model.h"

#include <gtest/gtest.h>

#include <memory>

#include "drive.h"
#include "sim/ptt_line.h"
#include "sim/rng.h"

namespace {

using namespace std::chrono_literals;
using sim::Pk232Model;
using sim::Time;
using simtest::Drive;

// Checks the simulated PK-232 by the text it sends back and by the state its model reports, on the
// virtual clock of Drive, so that minutes of air time need no waiting. Tests talk to the
// controller through command(), which leads with 0x03, or send raw bytes when the moment of
// arrival matters. Output piles up in Drive until take() empties it, so a test must take what it
// has finished with before it issues a command or searches for new text. Time moves in the run
// calls alone: sending leaves the clock where it was.
constexpr char kCmd = '\x03';
constexpr char kEnd = '\x04';

// A model whose band stays quiet for the first two seconds, as every seed
// does, with its power-on text taken, and the PTT line it keys.
struct Pk232 {
  explicit Pk232(uint64_t seed = 7, double speed = 1.0) : model({seed, speed, ptt}), drive(model) {
    EXPECT_EQ(drive.take(), "\r\nPK-232 SIMULATOR READY\r\ncmd:");
  }
  // Sends a command led by 0x03 and returns everything after the prompt
  // that 0x03 brings.
  std::string command(const std::string& text) {
    drive.send(std::string(1, kCmd));
    EXPECT_EQ(drive.take(), "\r\ncmd:");
    drive.send(text + "\r");
    return drive.take();
  }
  // Whether the controller is on the air: it keys the transceiver then.
  bool on_air() const { return ptt->keyed; }
  std::shared_ptr<sim::PttLine> ptt = std::make_shared<sim::PttLine>();
  Pk232Model model;
  Drive drive;
};

// The call in the band station's CQ ("CQ CQ CQ DE QA1BC QA1BC"), or "".
std::string cq_call(const std::string& text) {
  const std::string mark = "CQ CQ CQ DE ";
  const size_t at = text.find(mark);
  if (at == std::string::npos) return "";
  const size_t from = at + mark.size();
  return text.substr(from, text.find_first_of(" \r", from) - from);
}

TEST(Pk232Model, AcknowledgesItsCommands) {
  struct Case {
    const char* command;
    const char* reply;  // after the typed command's echo
  };
  const Case cases[] = {
      {"ECHO OFF", "\r\nECHO was ON\r\ncmd:"},
      {"ECHO", "\r\nECHO ON\r\ncmd:"},
      {"echo off", "\r\nECHO was ON\r\ncmd:"},
      {"USOS ON", "\r\nUSOS was OFF\r\ncmd:"},
      {"EAS ON", "\r\nEAS was OFF\r\ncmd:"},
      {"RXREV ON", "\r\nRXREV was OFF\r\ncmd:"},
      {"VHF OFF", "\r\nVHF was OFF\r\ncmd:"},
      {"RBAUD 75", "\r\nRBAUD was 45\r\ncmd:"},
      {"HBAUD 1200", "\r\nHBAUD was 300\r\ncmd:"},
      {"DAYTIME 0000021405", "\r\nDAYTIME was 0000000000\r\ncmd:"},
      {"AMTOR", "\r\nOPMODE was BAUDOT\r\ncmd:"},
      {"PACKET", "\r\nOPMODE was BAUDOT\r\ncmd:"},
      {"TC", "\r\ncmd:"},
      {"L", "\r\ncmd:"},
      {"D", "\r\ncmd:"},
      {"", "\r\ncmd:"},
      {"FOO", "\r\n?bad\r\ncmd:"},
      {"ECHO MAYBE", "\r\n?bad\r\ncmd:"},
      {"RBAUD 12", "\r\n?bad\r\ncmd:"},
      {"RBAUD 4x", "\r\n?bad\r\ncmd:"},
      {"DAYTIME 12", "\r\n?bad\r\ncmd:"},
      {"BAUDOT NOW", "\r\n?bad\r\ncmd:"},
      {"ARQ", "\r\n?bad\r\ncmd:"},  // no SELCAL
      {"C QX1ABC", "\r\n?bad\r\ncmd:"},  // connecting needs PACKET
      {"X", "\r\n"},  // transmits: no prompt
      {"FEC", "\r\n"},
      {"ARQ QXAB", "\r\n"},
      {"R", "\r\n"},
  };
  // A new controller for each case, because the "was" replies show the previous value: "echo off"
  // would answer "was OFF" if the earlier "ECHO OFF" had reached the same model.
  for (const Case& c : cases) {
    Pk232 pk;
    EXPECT_EQ(pk.command(c.command), c.command + std::string(c.reply)) << c.command;
  }
}

TEST(Pk232Model, SettingsTakeEffect) {
  Pk232 pk;
  pk.command("RBAUD 75");
  EXPECT_EQ(pk.command("RBAUD"), "RBAUD\r\nRBAUD 75\r\ncmd:");
  EXPECT_EQ(pk.model.air_char_time(sim::TextMode::kBaudot), Time(100000));
  pk.command("ASCII");
  EXPECT_EQ(pk.command("AMTOR"), "AMTOR\r\nOPMODE was ASCII\r\ncmd:");
  pk.command("FEC");
  EXPECT_TRUE(pk.on_air());
}

TEST(Pk232Model, EchoesTypedCommandsOnlyWithEchoOn) {
  Pk232 pk;
  // The command's own echo still appears, since its characters arrive while ECHO is on; the next
  // command comes back without one.
  EXPECT_EQ(pk.command("ECHO OFF"), "ECHO OFF\r\nECHO was ON\r\ncmd:");
  EXPECT_EQ(pk.command("USOS ON"), "\r\nUSOS was OFF\r\ncmd:");
  pk.command("ECHO ON");
  pk.drive.send("\x03");
  pk.drive.take();
  // The buffer goes EX, E, ECHO, EC, ECHO, while the echo keeps the rubbed-out characters and
  // shows nothing for the rubouts themselves.
  pk.drive.send("EX\bCHO\x7f\x7fHO\r");  // rubbed-out characters are not executed
  EXPECT_EQ(pk.drive.take(), "EXCHOHO\r\nECHO ON\r\ncmd:");
}

struct Transmit : Pk232 {
  Transmit() { command("ECHO OFF"); }
  // The echo of `sent` while transmitting, and when each part came.
  void start(bool eas) {
    command(eas ? "EAS ON" : "EAS OFF");
    command("X");
    ASSERT_TRUE(on_air());
  }
};

TEST(Pk232Model, EchoAsSentComesAtTheSpeedOfTheAir) {
  Transmit tx;
  tx.start(true);
  Time keyed = tx.drive.now();
  tx.drive.send("ry de qx0tst+\r");
  tx.drive.send(std::string(1, kEnd));
  EXPECT_EQ(tx.drive.out(), "") << "nothing is echoed before it goes out";
  tx.drive.run_for(2500ms);
  // Upper case only, and "+" has no Baudot code; CR goes out as CR LF.
  EXPECT_EQ(tx.drive.out().substr(0, 14), "RY DE QX0TST\r\n");
  Time per_char = tx.model.air_char_time(sim::TextMode::kBaudot);
  EXPECT_EQ(per_char, Time(166666));  // 45 baud: about six characters a second
  EXPECT_EQ(tx.drive.time_of("RY") - keyed, Time(0));
  EXPECT_EQ(tx.drive.time_of("\r"), keyed + 12 * per_char) << "'+' takes no air time";
  EXPECT_FALSE(tx.on_air()) << "0x04 returns to receive once the text has gone";
}

TEST(Pk232Model, ReturnsToReceiveOnlyAfterTheTextAheadOfTheEnd) {
  struct Case {
    const char* name;
    std::string after_text;
  };
  const Case cases[] = {{"0x04", std::string(1, kEnd)}, {"R", "\x03R\r"}};
  for (const Case& c : cases) {
    Transmit tx;
    tx.start(true);
    tx.drive.send("RYRYRY" + c.after_text);
    tx.drive.run_for(900ms);  // five characters out
    EXPECT_TRUE(tx.on_air()) << c.name;
    tx.drive.run_for(200ms);
    EXPECT_FALSE(tx.on_air()) << c.name;
    EXPECT_NE(tx.drive.out().find("RYRYRY"), std::string::npos) << c.name;
  }
}

TEST(Pk232Model, WithoutEchoAsSentTheEchoComesAsTheTextArrives) {
  Transmit tx;
  tx.start(false);
  tx.drive.send("abc\r");
  EXPECT_EQ(tx.drive.out(), "ABC\r\n");
  EXPECT_TRUE(tx.on_air());
}

TEST(Pk232Model, EachModeSendsItsOwnCharacterSet) {
  struct Case {
    const char* mode;
    const char* key;
    const char* echo;
  };
  // Baudot and AMTOR drop the "+" but keep both spaces around it, Morse has no "!", and ASCII
  // alone keeps lower case. The escape and the 0x80 byte are dropped in all four.
  const Case cases[] = {
      {"BAUDOT", "X", "HI  BYE!\r\n"},
      {"ASCII", "X", "Hi + bye!\r\n"},
      {"MORSE", "X", "HI + BYE\r\n"},
      {"AMTOR", "FEC", "HI  BYE!\r\n"},
  };
  for (const Case& c : cases) {
    Transmit tx;
    tx.command(c.mode);
    tx.command("EAS OFF");
    tx.command(c.key);
    tx.drive.send("Hi + bye!\x1b\x80\r");
    EXPECT_EQ(tx.drive.take(), c.echo) << c.mode;
  }
}

TEST(Pk232Model, TcDropsWhatWaitsToBeSent) {
  Transmit tx;
  tx.start(true);
  tx.drive.send("RYRYRYRYRYRYRYRYRYRY");
  tx.drive.run_for(400ms);
  tx.drive.take();
  tx.command("TC");
  EXPECT_FALSE(tx.on_air());
  tx.drive.take();
  tx.drive.run_for(3s);
  EXPECT_EQ(tx.drive.out().find("RY"), std::string::npos);
}

TEST(Pk232Model, PacketConnectsExchangesAndDisconnects) {
  Pk232 pk;
  pk.command("ECHO OFF");
  pk.command("PACKET");
  EXPECT_EQ(pk.command("C QX1ABC"), "\r\n");
  pk.drive.send("HELLO\r");  // typed before the link is up: sent once it is
  ASSERT_TRUE(pk.drive.run_until_text("*** CONNECTED to QX1ABC\r\n", 3s));
  ASSERT_TRUE(pk.drive.run_until_text("GO AHEAD.\r\n", 3s));
  ASSERT_TRUE(pk.drive.run_until_text("ROGER, COPIED: HELLO\r\n", 3s));
  pk.drive.take();
  EXPECT_EQ(pk.command("C QX2XYZ"), "\r\n?bad\r\ncmd:") << "one link at a time";
  pk.drive.take();
  EXPECT_EQ(pk.command("D"), "\r\n*** DISCONNECTED\r\ncmd:");
  EXPECT_EQ(pk.command("C QX2XYZ"), "\r\n") << "a new link may start";
}

TEST(Pk232Model, PacketStationHangsUpAfterSeventyThree) {
  Pk232 pk;
  pk.command("ECHO OFF");
  pk.command("PACKET");
  pk.command("C QX1ABC");
  ASSERT_TRUE(pk.drive.run_until_text("GO AHEAD.\r\n", 5s));
  pk.drive.send("TNX 73\r");
  ASSERT_TRUE(pk.drive.run_until_text("\r\n*** DISCONNECTED\r\ncmd:", 5s)) << "back at the prompt";
}

TEST(Pk232Model, TheBandCallsCqSoonAfterATextModeIsSetAndThenRarely) {
  Pk232 pk(11);
  pk.drive.run_for(20s);
  EXPECT_EQ(pk.drive.out(), "") << "silent until the controller is put into a text mode";
  pk.command("BAUDOT");
  Time set = pk.drive.now();
  ASSERT_TRUE(pk.drive.run_until_text("CQ CQ CQ DE ", 10s));
  Time first = pk.drive.time_of("CQ") - set;
  EXPECT_GE(first, 2s);
  EXPECT_LE(first, 4s);
  ASSERT_TRUE(pk.drive.run_until_text("PSE K\r\n", 15s));
  std::string after_first = pk.drive.take();
  const std::string cq = "CQ CQ CQ DE " + cq_call(after_first);
  ASSERT_NE(cq_call(after_first), "") << after_first;
  for (char c : after_first) EXPECT_FALSE(std::islower(static_cast<unsigned char>(c)));
  pk.drive.run_for(15s);
  EXPECT_EQ(pk.drive.out(), "") << "the band stays quiet between calls";
  EXPECT_TRUE(pk.drive.run_until_text(cq, 20s));
}

TEST(Pk232Model, BandTextWaitsWhileTheControllerTakesCommands) {
  Pk232 pk(11);
  pk.command("BAUDOT");
  ASSERT_TRUE(pk.drive.run_until_text("CQ C", 10s));
  std::string before = pk.drive.take();
  // Commands in the middle of the CQ: their answers come alone, and the CQ
  // goes on only once the computer has left the controller alone a while.
  pk.drive.send(
      "\x03"
      "ECHO OFF\rUSOS ON\r");
  EXPECT_EQ(pk.drive.take(), "\r\ncmd:ECHO OFF\r\nECHO was ON\r\ncmd:\r\nUSOS was OFF\r\ncmd:");
  pk.drive.run_for(Pk232Model::kCommandSettle - 1ms);
  EXPECT_EQ(pk.drive.out(), "");
  ASSERT_TRUE(pk.drive.run_until_text("PSE K\r\n", 15s));
  // The same CQ as a controller left alone shows.
  Pk232 alone(11);
  alone.command("BAUDOT");
  ASSERT_TRUE(alone.drive.run_until_text("PSE K\r\n", 25s));
  EXPECT_EQ(before + pk.drive.out(), alone.drive.out()) << "nothing of the CQ is lost";
}

TEST(Pk232Model, TheBandIsNotHeardWhileTransmittingOrInPacket) {
  for (const char* busy : {"X", "PACKET"}) {
    Pk232 pk(11);
    pk.command("ECHO OFF");
    pk.command("BAUDOT");
    pk.command(busy);
    pk.drive.take();
    // With this seed the first CQ is due two to four seconds after BAUDOT, so 12 s of silence
    // means it was held back.
    pk.drive.run_for(12s);
    EXPECT_EQ(pk.drive.out().find("CQ"), std::string::npos) << busy;
  }
}

TEST(Pk232Model, TheSameSeedGivesTheSameRun) {
  auto run = [](uint64_t seed) {
    Pk232 pk(seed, 20.0);
    pk.command("BAUDOT");
    pk.drive.run_for(60s);
    return pk.drive.take();
  };
  EXPECT_EQ(run(3), run(3));
  EXPECT_NE(run(3), run(4));
}

TEST(Pk232Model, KeysThePttLineWhileOnTheAir) {
  // The test keeps its own share of the line, so it can still read it after the model is destroyed
  // at the end of the block.
  auto ptt = std::make_shared<sim::PttLine>();
  {
    Pk232Model model({7, 1.0, ptt});
    Drive drive(model);
    drive.send(
        "\x03"
        "X\rRY\x04");
    EXPECT_TRUE(ptt->keyed);
    drive.run_for(500ms);
    EXPECT_FALSE(ptt->keyed) << "released once the text has gone";
    // The literal is split because a hex escape takes in every hex digit after it: "\x03FEC" would
    // be read as one oversized character.
    drive.send(
        "\x03"
        "FEC\rRYRYRYRYRY");
    // Nothing ends this transmission, so the block closes with the line keyed and the model's
    // destruction has to release it.
    EXPECT_TRUE(ptt->keyed);
  }
  EXPECT_FALSE(ptt->keyed) << "a controller switched off keys nothing";
}

TEST(Pk232Model, AKeyCommandBehindAnEndOfTransmissionKeepsTheTransmitterOn) {
  // F3 and at once F6: the call queued behind the CQ's 0x04 goes out too.
  Transmit tx;
  tx.start(true);
  tx.drive.send("RY\x04\x03X\rDE\x04");
  tx.drive.run_for(300ms);
  EXPECT_TRUE(tx.on_air());
  tx.drive.run_for(500ms);
  EXPECT_FALSE(tx.on_air());
  EXPECT_NE(tx.drive.out().find("DE"), std::string::npos) << tx.drive.out();
}

TEST(Pk232Model, SendsNothingButPrintableTextAndLineEnds) {
  // Whatever the computer sends, in any order.
  sim::Rng rng(99);
  for (int round = 0; round < 20; ++round) {
    Pk232 pk(static_cast<uint64_t>(round), 50.0);
    const char* words[] = {"\x03", "X\r",       "FEC\r",      "PACKET\r",   "C QX1A\r", "ASCII\r", "MORSE\r",
                           "\x04", "ECHO ON\r", "RXREV ON\r", "USOS OFF\r", "D\r",      "R\r"};
    for (int i = 0; i < 200; ++i) {
      // Whole commands are mixed with random bytes, which would seldom spell one by themselves, so
      // that the rounds also reach transmitting and packet states.
      if (rng.between(0, 2) == 0) {
        pk.drive.send(words[rng.between(0, std::size(words) - 1)]);
      } else {
        pk.drive.send(std::string(1, static_cast<char>(rng.between(0, 255))));
      }
      // Pauses of up to 0.3 s let input land in the middle of transmissions and band text.
      pk.drive.run_for(Time(rng.between(0, 300000)));
    }
    for (char c : pk.drive.out()) {
      // Where char is signed, a byte such as 200 would read as -56; the conversion keeps the range
      // test and the message right.
      auto u = static_cast<unsigned char>(c);
      ASSERT_TRUE((u >= 32 && u < 127) || u == '\r' || u == '\n' || u == '\a')
          << "byte " << int(u) << " in round " << round;
    }
  }
}

}  // namespace
