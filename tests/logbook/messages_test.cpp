// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The operator's messages file as it is read, and a message's fields as
// they are filled.
#include "logbook/messages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "harness/operating_fixture.h"

namespace {

TEST(MessagesFile, TakesItsMessagesAndNamesEachLineItRefuses) {
  const MessageFile file = parse_messages(
      "# the contest's messages\r\n"
      "\n"
      "ctrl-f1 [CQ TEST] <TX>CQ TEST DE <MYCALL> <MYCALL> TEST<RX>\r\n"
      "   CTRL-F10   [ 73 ]   TNX <HISNAME> 73 \n"
      "CTRL-F2 [XOFF] NEVER\n"
      "CTRL-F11 [NO] SUCH KEY\n"
      "CTRL-F3 NO LABEL\n"
      "CTRL-F4 [OPEN NEVER CLOSED\n"
      "CTRL-F5 [EMPTY]\n"
      "CTRL-F6 [BELL] \x07\n"
      "CTRL-F7 [LATIN] \xc3\xa9T\xc3\xa9\n"
      "CTRL-F1 [AGAIN] SECOND\n"
      "CTRL-F8 [LONG] " +
      std::string(241, 'X') +
      "\n"
      "CTRL-F9 [A LONG LABEL] LAST");
  // keys[n - 1] holds CTRL-Fn. The key may be written in lower case, and the blanks around a label
  // and its text are dropped, so "[ 73 ]" gives "73". Slot 0 also shows that the second CTRL-F1
  // line did not replace the first.
  EXPECT_EQ(file.keys[0].label, "CQ TEST");
  EXPECT_EQ(file.keys[0].text, "<TX>CQ TEST DE <MYCALL> <MYCALL> TEST<RX>");
  EXPECT_EQ(file.keys[9].label, "73");
  EXPECT_EQ(file.keys[9].text, "TNX <HISNAME> 73");
  EXPECT_EQ(file.keys[8].label, "A LONG LABEL") << "the help box cuts it, the file keeps it";
  EXPECT_EQ(file.keys[8].text, "LAST") << "a last line without its line end";
  for (int n : {2, 3, 4, 5, 6, 7, 8}) EXPECT_EQ(file.keys[n - 1].text, "") << "CTRL-F" << n;
  const std::vector<std::string> problems = {
      "LINE 5: CTRL-F2 clears XOFF; it takes no message",
      "LINE 6: no key: a message line starts with CTRL-F1 or CTRL-F3 to CTRL-F10",
      "LINE 7: no label: the key is followed by [LABEL]",
      "LINE 8: the label has no closing ]",
      "LINE 9: no text after the label",
      "LINE 10: a control character",
      "LINE 11: a character that is not ASCII",
      "LINE 12: CTRL-F1 again; the first kept",
      "LINE 13: longer than 240 characters",
  };
  EXPECT_EQ(file.problems, problems);
}

TEST(MessagesFile, IsReadUpToItsLimit) {
  std::string text = "CTRL-F1 [A] FIRST\n";
  while (text.size() <= kMessageFileMax) text += "# padding\n";
  text += "CTRL-F3 [B] PAST THE LIMIT\n";
  const MessageFile file = parse_messages(text);
  EXPECT_EQ(file.keys[0].text, "FIRST");
  EXPECT_EQ(file.keys[2].text, "");
  ASSERT_FALSE(file.problems.empty());
  // The limit is told ahead of any problem found in the lines, hence front().
  EXPECT_EQ(file.problems.front(), "longer than 16384 bytes: the rest is not read");
}

// Flattens the pieces into one string to compare. Braces mark the control pieces, so a <TX> that
// was left as plain text would still read <TX> and not pass for {TX}.
std::string shown(const std::vector<MessagePiece>& pieces) {
  std::string out;
  for (const MessagePiece& p : pieces) {
    switch (p.kind) {
      case MessagePiece::kText: out += p.text; break;
      case MessagePiece::kTransmit: out += "{TX}"; break;
      case MessagePiece::kReceive: out += "{RX}"; break;
      case MessagePiece::kLineEnd: out += "{CR}"; break;
    }
  }
  return out;
}

TEST(MessageFields, AreFilledWhereWrittenAndUnknownOnesStayAsWritten) {
  MessageFields f;
  f.call = "QL4VK", f.mycall = "QX0TST", f.name = "SAM", f.qth = "TESTVILLE", f.hisname = "JORN", f.rst = "599";
  f.serial = "007", f.utc = "14:07Z", f.date = "5 MAR 26", f.freq = "14085.000", f.mode = "BAUDOT";
  // Field names match in either case. An unknown one is listed once, in upper case, while the text
  // keeps its spelling: <Bar> stays but is listed as BAR. Blanks belong to the name, so "< 6 >"
  // lists " 6 ", and a < with no > after it is plain text and not listed.
  const struct {
    const char* text;
    const char* filled;
    std::vector<std::string> unknown;
  } cases[] = {
      {"<CALL> <MYCALL> <NAME> <QTH> <HISNAME> <RST> <SERIAL> <UTC> <DATE> <FREQ> <MODE>",
       "QL4VK QX0TST SAM TESTVILLE JORN 599 007 14:07Z 5 MAR 26 14085.000 BAUDOT",
       {}},
      {"<tx><call> de <mycall><cr>k<rx>", "{TX}QL4VK de QX0TST{CR}k{RX}", {}},
      {"<FOO> <CALL> <FOO> <Bar>", "<FOO> QL4VK <FOO> <Bar>", {"FOO", "BAR"}},
      {"5 < 6 > 4 <CALL", "5 < 6 > 4 <CALL", {" 6 "}},
      {"A <> B", "A <> B", {""}},
      {"<RX><RX>", "{RX}{RX}", {}},
  };
  for (const auto& c : cases) {
    // Declared inside the loop so that the names found in one case cannot show up in the next.
    std::vector<std::string> unknown;
    EXPECT_EQ(shown(fill_message(c.text, f, unknown)), c.filled) << c.text;
    EXPECT_EQ(unknown, c.unknown) << c.text;
  }
}

}  // namespace

// --- the messages as the operator sends them ---

namespace operating {
namespace {

class MessagesTest : public OperatingTest {
 protected:
  // veska with `messages` as VESKA.MAC in its station directory.
  void start_with(const std::string& messages, harness::StationOptions options = {}) {
    station = std::make_unique<harness::Station>(fixed_clock(std::move(options)));
    // The file has to be there before start_ready(), because the messages are read as the program
    // starts.
    station->dir.write("VESKA.MAC", messages);
    station->start_ready();
  }
  // The transceiver on 20 m in FSK: the PK-232's mode is the contact's.
  void fsk() {
    // The frequency is given in Hz, in eleven digits: 00014085000 shows as 14085.000 KHZ. Waiting
    // for the row makes sure the report has been taken in before a key relies on it.
    rig().write(if_report('6', '0', "00014085000"));
    ASSERT_TRUE(term().wait_for_row(2, "14085.000 KHZ/FSK")) << term().screen_text();
  }
  // A missing file reads as empty, so a test fails at its comparison with the contents.
  std::string file(std::string_view name) { return station->dir.exists(name) ? station->dir.read(name) : ""; }
};

TEST_F(MessagesTest, AMessageSendsEveryFieldInTransmitModeAndItsLabelIsInTheHelpBox) {
  start_with(
      "CTRL-F3 [ALL] <CALL> <MYCALL> <NAME> <QTH> <HISNAME> <RST> <SERIAL> <UTC> <DATE> <FREQ> <MODE> "
      "<FOO><CR>K<RX>\n");
  press(keys::F(1));
  answer("HELP FK", "2");
  ASSERT_TRUE(term().wait_for_text("HELP CTL_FK"));
  EXPECT_EQ(term().text_at(9, 8, 16), "     ALL -F3  F4");
  press(keys::kEscape);
  ASSERT_TRUE(wait_no_box());

  start_contact("QL4VK");
  fsk();
  // <HISNAME> is the name the other station sent since the contact began.
  pk().write("QX0TST DE QL4VK\r\nNAME JORN JORN\r\n");
  ASSERT_TRUE(term().wait_for_text("NAME JORN JORN")) << term().screen_text();
  // What reached the controller up to here is let through and dropped, since the whole of
  // received() is compared below.
  pk().settle(50ms);
  pk().clear();
  press(keys::CtrlF(3));
  const std::string with_call = "\r QL4VK DE QX0TST\r";
  // The message has no <TX>, yet the date, time and calls of a transmission's start go out before
  // it. <CR> becomes \r, and <RX> brings the second stamp, the calls and the K K K line. The
  // serial is 001 as nothing is logged yet.
  const std::string expected = "\x03X\r\r 5 MAR 26 - 14:07Z" + with_call +
                               "QL4VK QX0TST SAM TESTVILLE JORN 599 001 14:07Z 5 MAR 26 14085.000 BAUDOT <FOO>\rK"
                               "\r 5 MAR 26 - 14:07Z" +
                               with_call + "K K K\r\x04";
  // These bytes come once, at the very end, so the comparison after them sees the complete
  // transmission.
  ASSERT_TRUE(pk().wait_for("K K K\r\x04")) << pk().received();
  EXPECT_EQ(pk().received(), expected);
  EXPECT_TRUE(term().wait_for_row(25, "MESSAGE FIELD <FOO> UNKNOWN: SENT AS WRITTEN")) << term().row_text(25);
  // TEXT OUT shows it as it went: the message's last line, then F8's.
  EXPECT_TRUE(term().wait_for_row(20, "K ")) << term().screen_text();
  EXPECT_TRUE(term().wait_for_row(23, "K K K")) << term().screen_text();
  // The contact is aborted first because leaving with one in progress asks END/ABORT QSO?
  press(keys::F(5));
  answer("END/ABORT QSO? ", "a");
  ASSERT_TRUE(wait_no_box());
  EXPECT_EQ(station->exit(), 0);
}

TEST_F(MessagesTest, AKeyWithoutAMessageSaysSoAndABadLineIsToldAtStart) {
  start_with("CTRL-F3 NO LABEL\nCTRL-F4 [OK] FINE\n");
  EXPECT_TRUE(term().wait_for_row(25, "VESKA.MAC LINE 1: no label")) << term().row_text(25);
  press(keys::CtrlF(5));
  EXPECT_TRUE(term().wait_for_row(25, "CTRL-F5 HAS NO MESSAGE; VESKA.MAC GIVES IT ONE")) << term().row_text(25);
  // That nothing was sent can be checked only after giving stray bytes time to arrive.
  settle();
  EXPECT_EQ(pk().received(), "");
  EXPECT_EQ(station->exit(), 0);
}

// A messages file that is there but cannot be read is told, never taken
// for none; one that is a FIFO (no writer: an open that waited would wait
// for ever) or a device holds nothing up.
TEST_F(MessagesTest, AFileThatCannotBeReadIsToldAtStart) {
  enum Kind { kDirectory, kFifo, kDevice };
  const struct {
    const char* macros;  // VESKA_MACROS, or none
    Kind kind;
    const char* told;
  } cases[] = {
      {nullptr, kDirectory, "VESKA.MAC cannot be read: Is a directory"},
      {"ELSEWHERE", kDirectory, "VESKA_MACROS: ELSEWHERE cannot be read: Is a directory"},
      {nullptr, kFifo, "VESKA.MAC cannot be read: Is a FIFO, not a file"},
      {"ELSEWHERE", kFifo, "VESKA_MACROS: ELSEWHERE cannot be read: Is a FIFO, not a file"},
      {"/dev/zero", kDevice, "VESKA_MACROS: /dev/zero cannot be read: Is a device, not a file"},
  };
  for (const auto& c : cases) {
    harness::StationOptions options;
    if (c.macros != nullptr) options.env["VESKA_MACROS"] = c.macros;
    station = std::make_unique<harness::Station>(fixed_clock(std::move(options)));
    // The directory or FIFO is made under the name the program will open. /dev/zero exists
    // already, so its case makes nothing; it has no end, and a read that waited for one would not
    // return.
    const std::string path = station->dir.file(c.macros != nullptr ? c.macros : "VESKA.MAC");
    if (c.kind == kDirectory) {
      ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    }
    if (c.kind == kFifo) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    station->start_ready();
    EXPECT_TRUE(term().wait_for_row(25, c.told)) << term().row_text(25);
    EXPECT_EQ(station->exit(), 0);
  }
}

// The serial counts the contest's contacts (VESKA_CONTEST: those that sent
// one), goes into each record, and the exports carry it: ADIF's STX and
// Cabrillo's sent exchange.
TEST_F(MessagesTest, TheSerialCountsTheContestsContactsAndTheExportsCarryIt) {
  harness::StationOptions options;
  options.env["VESKA_CONTEST"] = "CQ-WW-RTTY";
  options.env["VESKA_ADIF"] = "LIVE.ADI";
  start_with("CTRL-F4 [EXCH] <CALL> <RST> <SERIAL> <SERIAL><CR>\n", options);
  const char* const calls[] = {"DL1ABC", "W1AW", "K1ZZ", "G4XYZ"};
  // nullptr is a contact in which the message key is not pressed. It uses up no serial, so G4XYZ,
  // the fourth contact, gets 003.
  const char* const sent[] = {"001", "002", nullptr, "003"};
  clear_lines();  // a frequency for the first contact's record
  for (int i = 0; i < 4; ++i) {
    start_contact(calls[i]);
    clear_lines();  // the transceiver in USB: a voice report
    if (sent[i] != nullptr) {
      press(keys::CtrlF(4));
      const std::string exchange = std::string(calls[i]) + " 59 " + sent[i] + " " + sent[i] + "\r";
      ASSERT_TRUE(pk().wait_for(exchange)) << pk().received();
      press(keys::CtrlF(4));  // again in the same contact: the same serial
      // Both copies must follow each other directly, which rules out a new serial in the second.
      ASSERT_TRUE(pk().wait_for(exchange + exchange)) << pk().received();
    }
    end_contact({"\r", "\r", "\r", "\r", "\r", "\r", "\r"});
    ASSERT_TRUE(wait_no_box()) << term().screen_text();
  }
  const std::string log = file("LOG.DAT");
  ASSERT_EQ(log.size(), 4 * 202u);
  // The serial is the record's last field, bytes 197 to 201, padded with NULs: "001" and two NULs,
  // or five NULs where none was sent.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(std::string(log.data() + i * 202 + 197, 5),
              std::string(sent[i] ? sent[i] : "") + std::string(sent[i] ? 2 : 5, '\0'));

  const std::string adif = file("LIVE.ADI");
  // ADIF carries the serial as a plain number, without its leading zeros: 001 is written as 1.
  for (const char* stx : {"<CALL:6>DL1ABC ", "<STX:1>1 ", "<CALL:4>W1AW ", "<STX:1>2 ", "<STX:1>3 "})
    EXPECT_NE(adif.find(stx), std::string::npos) << stx << adif;
  // The first STX after K1ZZ must be the one with 3, which belongs to G4XYZ; one in K1ZZ's own
  // record would be found earlier.
  EXPECT_EQ(adif.find("<STX", adif.find("K1ZZ")), adif.find("<STX:1>3")) << "K1ZZ sent none";

  harness::ProgramOptions log_options;
  log_options.argv = {VESKA_LOG_BINARY, "cabrillo", "--contest", "CQ-WW-RTTY"};
  log_options.cwd = station->dir.path();
  const harness::RunResult cabrillo = harness::run_program(log_options);
  EXPECT_EQ(cabrillo.status, 0) << cabrillo.err;
  for (const char* line :
       {"QX0TST        59  001    DL1ABC        59\n", "QX0TST        59  002    W1AW          59\n",
        "QX0TST        59         K1ZZ          59\n", "QX0TST        59  003    G4XYZ         59\n"})
    EXPECT_NE(cabrillo.out.find(line), std::string::npos) << line << cabrillo.out;
}

// With no contest named every contact of the log counts.
TEST_F(MessagesTest, WithoutAContestTheSerialCountsTheWholeLog) {
  station = std::make_unique<harness::Station>(fixed_clock());
  station->dir.write("VESKA.MAC", "CTRL-F1 [NR] NR <SERIAL><CR>\n");
  // Two records of NULs are enough, as the count goes by records and not by what they hold: two in
  // the log make the next serial 003.
  station->dir.write("LOG.DAT", std::string(2 * 202, '\0'));
  station->start_ready();
  press(keys::CtrlF(1));
  EXPECT_TRUE(pk().wait_for("NR 003\r")) << pk().received();
  EXPECT_EQ(station->exit(), 0);
}

}  // namespace
}  // namespace operating
