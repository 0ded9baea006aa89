// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The whole station as the operator meets it: veska in a terminal, with
// pseudo-terminals held here as the PK-232 (COM1) and the TS-440 (COM2).
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <string>

#include "core/station_screen.h"
#include "harness/terminal.h"

namespace {

using namespace std::chrono_literals;
using harness::Station;
using harness::StationOptions;
namespace keys = harness::keys;
using station_screen::gone;
using station_screen::print_field;
using station_screen::save_field;
using station_screen::shows;

// Row 2 of the status line: FREQ from column 3, MODE 33, SAVE 42, PTT 49,
// PRINT 58.
std::string freq_field(Station& s) { return s.term().text_at(3, 2, 17); }
std::string ptt_field(Station& s) { return s.term().text_at(49, 2, 4); }

// A TS-440 information report (38 characters): frequency at 2-12, PTT
// digit at 28, mode digit at 29.
std::string report(const std::string& hz11, char ptt, char mode) {
  return "IF" + hz11 + "000000000000000" + ptt + mode + "0000000;";
}

bool pane_has(Station& s, int first_row, int last_row, const std::string& text) {
  for (int r = first_row; r <= last_row; ++r)
    if (s.term().row_text(r).find(text) != std::string::npos) return true;
  return false;
}

size_t bells(const std::string& output) { return std::count(output.begin(), output.end(), '\a'); }

// A station whose clock starts at `when` (UTC) and runs on from there.
StationOptions clock_from(const char* when) {
  StationOptions options;
  options.clock_from = when;
  return options;
}

TEST(Station, StartUpTrafficAndScreen) {
  Station s(clock_from("2026-03-05 14:07:00"));
  s.start();

  // Before the key: the TS-440 asked to report, the PK-232's first three
  // commands, and the prompt box.
  ASSERT_TRUE(s.pk232.wait_for("EAS ON\r"));
  s.pk232.settle(100ms);
  EXPECT_EQ(s.pk232.received(),
            "\x03"
            "ECHO OFF\rUSOS ON\rEAS ON\r");
  EXPECT_EQ(s.ts440.received(), ";AI1;");
  EXPECT_EQ(s.term().text_at(14, 6, 33), "Press any key to initialize PK232");

  // A function key answers the prompt whole: nothing of it goes anywhere.
  s.term().send(keys::F(5));
  ASSERT_TRUE(s.pk232.wait_for("BAUDOT\r"));
  ASSERT_TRUE(s.ts440.wait_for("MD6;"));
  s.pk232.settle(100ms);
  s.ts440.settle(100ms);
  EXPECT_EQ(s.pk232.received(),
            "\x03"
            "ECHO OFF\rUSOS ON\rEAS ON\rDAYTIME 2603051407\rAMTOR\rBAUDOT\r");
  EXPECT_EQ(s.ts440.received(), ";AI1;MD6;");

  ASSERT_TRUE(shows(s, 33, 2, "BAUDOT"));
  EXPECT_TRUE(gone(s, "Press any key"));
  EXPECT_EQ(save_field(s), "OFF");
  EXPECT_EQ(print_field(s), "OFF");
  // The last commands, each on a line of its own after "CMD: ".
  EXPECT_EQ(s.term().text_at(2, 23, 11), "CMD: BAUDOT");
  EXPECT_EQ(s.term().text_at(2, 21, 10), "CMD: AMTOR");
  EXPECT_EQ(s.exit(), 0);
}

TEST(Station, IdleStationWakesForTheTurnOfTheDay) {
  Station s(clock_from("2026-03-05 23:59:57"));
  s.start_ready();
  // No key and no byte: only the clock's own minute wakes the loop.
  ASSERT_TRUE(s.term().wait_for_row(2, "00:00Z", 10s)) << s.term().row_text(2);
  EXPECT_EQ(s.term().text_at(64, 2, 9), " 6 MAR 26");
  EXPECT_EQ(s.exit(), 0);
}

TEST(Station, TransceiverReportsUpdateFreqAndPtt) {
  Station s;
  s.start_ready();

  s.ts440.write(report("00014250000", '1', '2'));
  ASSERT_TRUE(shows(s, 3, 2, "14250.000 KHZ/USB"));
  EXPECT_EQ(ptt_field(s), "XMIT");

  // Back to back, with a reply that is not a report between: the last wins.
  s.ts440.write("FA00014250000;" + report("00007040000", '0', '1') + "?;" + report("00003580000", '0', '3'));
  ASSERT_TRUE(shows(s, 3, 2, " 3580.000 KHZ/CW "));
  EXPECT_EQ(ptt_field(s), "RCVE");

  // Damaged: a short report, an over-long one whose tail looks like a
  // report, then a report whose PTT digit is not 0 or 1.
  s.ts440.write("IF00021000000;");
  s.ts440.write("IF000210000000000000000000000110000000000XIF00028000000;");
  s.ts440.write(report("00050100000", '7', '2'));
  ASSERT_TRUE(shows(s, 3, 2, "50100.000 KHZ/USB"));
  EXPECT_EQ(ptt_field(s), "RCVE");
  s.ts440.settle(100ms);
  s.term().settle(100ms);
  EXPECT_EQ(freq_field(s), "50100.000 KHZ/USB");
  EXPECT_EQ(s.exit(), 0);
}

TEST(Station, PK232TextScrollsInTheReceivePane) {
  Station s;
  s.start_ready();
  // The top bit is cleared: 0xC1 0xC2 show as "AB".
  s.pk232.write("HELLO \xC1\xC2 WORLD\r\n");
  ASSERT_TRUE(s.term().wait_for_text("HELLO AB WORLD"));
  std::string lines;
  for (int i = 1; i <= 16; ++i) lines += "LINE " + std::to_string(i) + "\r\n";
  s.pk232.write(lines);
  ASSERT_TRUE(s.term().wait_for_row(17, "LINE 16"));
  // Fifteen rows: the greeting and the first line have scrolled away.
  EXPECT_TRUE(s.term().row_text(4).find("LINE 3") != std::string::npos) << s.term().screen_text();
  EXPECT_FALSE(pane_has(s, 4, 18, "HELLO"));
  EXPECT_EQ(s.exit(), 0);
}

TEST(Station, TypingInTransmitAndReceiveMode) {
  Station s;
  s.start_ready();

  // Receive mode: typed text, Enter and Ctrl-D go nowhere.
  s.term().send("DROPPED\r\x04");
  s.term().settle(100ms);
  s.pk232.settle(100ms);
  EXPECT_EQ(s.pk232.received(), "");
  EXPECT_FALSE(pane_has(s, 20, 24, "DROPPED"));

  // Shift-F10: transmit at once, without an opening line.
  s.term().send(keys::ShiftF(10));
  ASSERT_TRUE(s.pk232.wait_for("\x03X\r"));
  s.pk232.clear();

  // A Backspace goes out and erases the pane's last character, but the
  // character it erased still counts towards the line end.
  std::string line;
  for (int i = 0; i < 75; ++i) line += static_cast<char>('A' + i % 26);
  size_t bells_before = bells(s.term().output());
  s.term().send("#\b" + line);
  // The 69th printable character goes out before the automatic carriage
  // return.
  std::string expected = "#\b" + line.substr(0, 68) + "\r" + line.substr(68);
  ASSERT_TRUE(s.pk232.wait_for(expected));
  s.term().settle(100ms);
  EXPECT_EQ(s.pk232.received(), expected);
  // The bell from the 61st to the 69th printable character, none on the
  // new line.
  EXPECT_EQ(bells(s.term().output()) - bells_before, 9u);
  // In the pane the 69th begins the new line.
  EXPECT_EQ(s.term().text_at(2, 24, 8), line.substr(67));
  EXPECT_EQ(s.term().text_at(2, 23, 68), line.substr(0, 67) + " ");

  // Ctrl-D goes out and shows as <CTL-D>; Ctrl-C is a character too.
  s.pk232.clear();
  s.term().send("\r\x04\x03");
  ASSERT_TRUE(s.pk232.wait_for("\r\x04\x03"));
  EXPECT_TRUE(shows(s, 2, 24, "<CTL-D>"));
  EXPECT_TRUE(s.term().running());

  // A lone Escape goes out once the wait for the rest of a sequence is
  // over: a key that only a time-out completes, with nothing more typed.
  s.pk232.clear();
  s.term().send(keys::kEscape);
  ASSERT_TRUE(s.pk232.wait_for("\x1b"));

  // Shift-F8: back to receive, and typing is dropped again.
  s.term().send(keys::ShiftF(8));
  ASSERT_TRUE(s.pk232.wait_for("\x03R\r"));
  s.pk232.clear();
  s.term().send("GONE");
  s.pk232.settle(150ms);
  EXPECT_EQ(s.pk232.received(), "");
  EXPECT_EQ(s.exit(), 0);
}

TEST(Station, ShiftKeysSendTheirCommands) {
  Station s;
  s.start_ready();
  struct Case {
    int key;
    std::string sent;
    const char* shown;
  };
  // Shift-F3 is labelled NORMAL and Shift-F4 REVERSE, yet they send RXREV
  // ON and OFF.
  const Case cases[] = {
      {1, "\x03TC\r", "CMD: TC"},
      {2, "\x03L\r", "CMD: L"},
      {3, "\x03RXREV ON\r", "CMD: RXREV ON"},
      {4, "\x03RXREV OFF\r", "CMD: RXREV OFF"},
      {5, "\x03RBAUD 75\r", "CMD: RBAUD 75"},
      {6, "\x03RBAUD 45\r", "CMD: RBAUD 45"},
      {7, "", nullptr},
      {9, "", nullptr},
  };
  for (const Case& c : cases) {
    s.term().send(keys::ShiftF(c.key));
    if (c.shown) {
      ASSERT_TRUE(s.pk232.wait_for(c.sent)) << c.key;
      EXPECT_TRUE(shows(s, 2, 23, c.shown)) << c.key;
    }
    s.pk232.settle(100ms);
    EXPECT_EQ(s.pk232.received(), c.sent) << "Shift-F" << c.key;
    s.pk232.clear();
  }
  EXPECT_EQ(s.ts440.received(), "");
  EXPECT_EQ(s.exit(), 0);
}

TEST(Station, TuningKeysAndClearXoff) {
  Station s;
  s.start_ready();
  s.term().send(keys::kUp);
  ASSERT_TRUE(s.ts440.wait_for("UP;"));
  s.term().send(keys::kDown);
  ASSERT_TRUE(s.ts440.wait_for("UP;DN;"));

  // A hundred whole commands, more than the transmit ring holds at once.
  std::string hundred_up, hundred_down;
  for (int i = 0; i < 100; ++i) hundred_up += "UP;", hundred_down += "DN;";
  s.ts440.clear();
  s.term().send(keys::kPgUp);
  ASSERT_TRUE(s.ts440.wait_for(hundred_up));
  s.term().send(keys::kPgDn);
  ASSERT_TRUE(s.ts440.wait_for(hundred_up + hundred_down));
  s.ts440.settle(100ms);
  EXPECT_EQ(s.ts440.received(), hundred_up + hundred_down);

  // Ctrl-F2 sends nothing and leaves both lines working.
  s.ts440.clear();
  s.term().send(keys::CtrlF(2));
  s.term().send(keys::kUp);
  ASSERT_TRUE(s.ts440.wait_for("UP;"));
  s.ts440.settle(100ms);
  EXPECT_EQ(s.ts440.received(), "UP;");
  EXPECT_EQ(s.pk232.received(), "");
  EXPECT_EQ(s.exit(), 0);
}

TEST(Station, SaveSwitchCapturesWhatArrivesWhileOn) {
  Station s;
  s.dir.write("SAVE.TXT", "EARLIER\n");
  s.start_ready();

  s.term().send(keys::AltF(6));
  ASSERT_TRUE(shows(s, 42, 2, "ON "));
  s.pk232.write("CAPTURED\r\n");
  ASSERT_TRUE(s.term().wait_for_text("CAPTURED"));
  s.term().send(keys::AltF(6));
  ASSERT_TRUE(shows(s, 42, 2, "OFF"));
  s.pk232.write("NOT SAVED\r\n");
  ASSERT_TRUE(s.term().wait_for_text("NOT SAVED"));
  EXPECT_EQ(s.dir.read("SAVE.TXT"), "EARLIER\nCAPTURED\r\n");

  // Switched on again, the file is added to.
  s.term().send(keys::AltF(6));
  ASSERT_TRUE(shows(s, 42, 2, "ON "));
  s.pk232.write("AGAIN\n");
  ASSERT_TRUE(s.term().wait_for_text("AGAIN"));
  EXPECT_EQ(s.exit(), 0);
  EXPECT_EQ(s.dir.read("SAVE.TXT"), "EARLIER\nCAPTURED\r\nAGAIN\n");
}

// Rewrites the station file so that its save file is `path`.
void use_save_path(Station& s, const std::string& path) {
  std::string station = harness::station_file(s.dir);
  const std::string save = s.dir.file("SAVE.TXT");
  station.replace(station.find(save), save.size(), path);
  s.dir.write("VESKA.MSG", station);
}

TEST(Station, SaveFileThatCannotBeOpenedLeavesTheSwitchOff) {
  Station s;
  use_save_path(s, s.dir.file("NO/SUCH/DIR/SAVE.TXT"));
  s.start_ready();
  s.term().send(keys::AltF(6));
  ASSERT_TRUE(s.term().wait_for_text("Unable to Open Save File: Press any key to continue"));
  s.term().send(" ");
  ASSERT_TRUE(gone(s, "Unable to Open"));
  EXPECT_EQ(save_field(s), "OFF");
  // Received text still shows.
  s.pk232.write("STILL SHOWN\n");
  EXPECT_TRUE(s.term().wait_for_text("STILL SHOWN"));
  EXPECT_EQ(s.exit(), 0);
}

TEST(Station, CaptureThatCannotBeWrittenSwitchesItselfOff) {
  Station s;
  use_save_path(s, "/dev/full");
  s.start_ready();
  s.term().send(keys::AltF(6));
  ASSERT_TRUE(shows(s, 42, 2, "ON "));
  // The stream's buffer fills first; the failed write behind it ends capture.
  const std::string line(70, 'T');
  bool told = false;
  for (int i = 0; i < 200 && !told; ++i) {
    s.pk232.write(line + "\r\n");
    told = s.term().wait_for_text("Unable to Write Save File: Press any key to continue", 20ms);
  }
  ASSERT_TRUE(told);
  EXPECT_EQ(save_field(s), "OFF");
  s.term().send(" ");
  ASSERT_TRUE(gone(s, "Unable to Write"));
  s.pk232.write("AFTERWARDS\n");
  EXPECT_TRUE(s.term().wait_for_text("AFTERWARDS"));
  EXPECT_EQ(save_field(s), "OFF");
  EXPECT_EQ(s.exit(), 0);
}

TEST(Station, PrintSwitchEchoesToThePrinter) {
  Station s;  // the printer is PRINTER.TXT in the station directory
  s.start_ready();
  s.term().send(keys::AltF(8));
  ASSERT_TRUE(shows(s, 58, 2, "ON "));
  s.pk232.write("PRINTED\n");
  ASSERT_TRUE(s.term().wait_for_text("PRINTED"));
  s.term().send(keys::AltF(8));
  ASSERT_TRUE(shows(s, 58, 2, "OFF"));
  s.pk232.write("SCREEN ONLY\n");
  ASSERT_TRUE(s.term().wait_for_text("SCREEN ONLY"));
  EXPECT_EQ(s.exit(), 0);
  EXPECT_EQ(s.dir.read("PRINTER.TXT"), "PRINTED\n");
}

TEST(Station, PrintSwitchWithoutAPrinterStaysOff) {
  StationOptions options;
  options.env["VESKA_PRN"] = "/nonexistent/printer";
  Station s(options);
  s.start_ready();
  s.term().send(keys::AltF(8));
  ASSERT_TRUE(s.term().wait_for_text("Unable to Open Printer: Press any key to continue"));
  s.term().send(" ");
  ASSERT_TRUE(gone(s, "Unable to Open"));
  EXPECT_EQ(print_field(s), "OFF");
  EXPECT_EQ(s.exit(), 0);
}

TEST(Station, LongCallSignLeavesLaterFieldsOnTheirLines) {
  StationOptions options;
  Station s(options);
  std::string station = harness::station_file(s.dir, 1, 2);
  station.replace(station.find("QX0TST\n"), 7, "QX0TSTABCDEFGHIJK\n");
  s.dir.write("VESKA.MSG", station);
  s.start_ready();
  // The save file is still the tenth line's.
  s.term().send(keys::AltF(6));
  ASSERT_TRUE(shows(s, 42, 2, "ON "));
  s.pk232.write("KEPT\n");
  ASSERT_TRUE(s.term().wait_for_text("KEPT"));
  EXPECT_EQ(s.exit(), 0);
  EXPECT_EQ(s.dir.read("SAVE.TXT"), "KEPT\n");
}

TEST(Station, ExitClosesBothLinesAndRestoresTheTerminal) {
  Station s;
  s.start_ready();
  EXPECT_EQ(s.exit(), 0);
  EXPECT_TRUE(s.ts440.wait_hangup());
  EXPECT_TRUE(s.pk232.wait_hangup());
  // The terminal is back on its normal screen.
  const std::string& out = s.term().output();
  EXPECT_LT(out.rfind("\x1b[?1049h"), out.rfind("\x1b[?1049l"));
}

// Starts a contact with F5 and the other station's call sign.
void start_contact(Station& s, const std::string& call) {
  s.term().send(keys::F(5));
  ASSERT_TRUE(s.term().wait_for_text("CALL SIGN: "));
  s.term().send(call + "\r");
  ASSERT_TRUE(gone(s, "CALL SIGN: "));
}

TEST(Station, ExitWithAContactInProgressAsksFirst) {
  Station s;
  s.start_ready();
  start_contact(s, "QX9ABC");
  s.term().send(keys::AltF(10));
  ASSERT_TRUE(s.term().wait_for_text("END/ABORT QSO? "));
  // The screen was cleared before the dialogue; the lines are still open.
  EXPECT_FALSE(s.term().wait_for_text("TEXT IN", 50ms));
  EXPECT_TRUE(s.term().running());
  s.term().send("A");
  EXPECT_EQ(s.term().wait_exit(), 0);
  EXPECT_TRUE(s.ts440.wait_hangup());
  EXPECT_TRUE(s.pk232.wait_hangup());
  EXPECT_FALSE(s.dir.exists("LOG.DAT") && !s.dir.read("LOG.DAT").empty());
}

TEST(Station, SignalLogsTheContactInProgress) {
  Station s;
  s.start_ready();
  start_contact(s, "QX9ABC");
  s.term().signal(SIGTERM);
  EXPECT_EQ(s.term().wait_exit(), 128 + SIGTERM);
  EXPECT_TRUE(s.pk232.wait_hangup());
  const std::string log = s.dir.read("LOG.DAT");
  ASSERT_EQ(log.size(), 202u);
  EXPECT_EQ(std::string(log.c_str() + 45), "QX9ABC");  // the call field
}

TEST(Station, TerminationSignalsEndInOrder) {
  for (int signo : {SIGTERM, SIGHUP, SIGINT}) {
    Station s;
    s.start_ready();
    s.term().signal(signo);
    EXPECT_EQ(s.term().wait_exit(), 128 + signo) << signo;
    EXPECT_TRUE(s.ts440.wait_hangup()) << signo;
    EXPECT_TRUE(s.pk232.wait_hangup()) << signo;
    const std::string& out = s.term().output();
    EXPECT_LT(out.rfind("\x1b[?1049h"), out.rfind("\x1b[?1049l")) << signo;
  }
}

}  // namespace
