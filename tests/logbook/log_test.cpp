// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The contact log (F5): its states, the log file byte for byte, a log file
// that cannot be written, and contacts still open when the program ends.
#include <sys/stat.h>

#include <csignal>

#include "harness/operating_fixture.h"

namespace operating {
namespace {

constexpr size_t kRecord = 202;

// A record as the log file must hold it: every field NUL-padded.
struct Record {
  std::string bytes = std::string(kRecord, '\0');
  Record& put(size_t offset, std::string_view text) {
    bytes.replace(offset, text.size(), text);
    return *this;
  }
  // Both reports as the form offers them where none is typed: the mode's
  // usual one (599 outside the voice modes).
  Record& offered(std::string_view report = "599") { return put(61, report).put(65, report); }
};

Record contact(std::string_view freq, std::string_view mode, std::string_view call) {
  Record r;
  r.put(0, freq).put(10, mode).put(21, kDate).put(31, kTime).put(38, kTime).put(45, call);
  return r;
}

class LogTest : public OperatingTest {
 protected:
  std::string log_file() { return station->dir.exists("LOG.DAT") ? station->dir.read("LOG.DAT") : ""; }

  void report(char mode, std::string_view shown) {
    rig().write(if_report(mode));
    ASSERT_TRUE(term().wait_for_row(2, "14250.000 KHZ/" + std::string(shown))) << term().screen_text();
  }
};

const std::vector<std::string> kAnswers = {"joe\r", "berlin\r", "100\r", "599", "579", "nice signal\r", "dx\r"};

TEST_F(LogTest, StartEscapeEnterAloneAndAbort) {
  start();
  press(keys::F(5));
  answer("CALL SIGN: ", keys::kEscape);
  ASSERT_TRUE(wait_no_box());
  EXPECT_EQ(qso_field(), "        ");
  press(keys::F(5));
  answer("CALL SIGN: ", "\r");  // Enter alone starts no contact either
  ASSERT_TRUE(wait_no_box());

  start_contact("dl1abc");
  EXPECT_EQ(qso_field(), "DL1ABC  ");
  press(keys::F(5));
  answer("END/ABORT QSO? ", keys::kEscape);  // ignored
  term().settle(100ms);
  // Ignored too; and as no digit, it ends at once the time in which Escape
  // and a digit would make a function key, so that the "a" is taken now.
  press("x");
  EXPECT_TRUE(term().wait_for_text("END/ABORT QSO? "));
  press("a");
  ASSERT_TRUE(wait_no_box());
  EXPECT_EQ(qso_field(), "        ");
  EXPECT_FALSE(station->dir.exists("LOG.DAT"));
  press(keys::F(5));
  EXPECT_TRUE(term().wait_for_text("CALL SIGN: ")) << "the contact was not ended";
}

TEST_F(LogTest, RecordsAreWrittenByteForByte) {
  start();
  report('2', "USB");  // the transceiver in USB names the mode
  start_contact("DL1ABC");
  end_contact(kAnswers);
  ASSERT_TRUE(wait_no_box());
  Record usb = contact("14250.000", "USB", "DL1ABC");
  usb.put(16, "100").put(61, "599").put(65, "579").put(69, "JOE").put(90, "BERLIN");
  usb.put(121, "NICE SIGNAL").put(177, "DX");
  ASSERT_EQ(log_file(), usb.bytes);
  EXPECT_EQ(qso_field(), "        ");

  // In FSK the controller's mode is logged: BAUDOT fills its six bytes.
  report('6', "FSK");
  start_contact("W1AW");
  end_contact({"\r", "\r", "5\r", "\r", "\r", "\r", "\r"});
  ASSERT_TRUE(wait_no_box());
  Record baudot = contact("14250.000", "BAUDOT", "W1AW");
  baudot.put(16, "5").offered();
  EXPECT_EQ(log_file(), usb.bytes + baudot.bytes);
}

TEST_F(LogTest, FifteenCharacterCallIsKeptAndShownInEightColumns) {
  start();
  press(keys::F(5));
  answer("CALL SIGN: ", "ABCDEFGHIJKLMNO");  // the fifteenth character ends it
  ASSERT_TRUE(wait_no_box());
  EXPECT_EQ(qso_field(), "ABCDEFGH");
  EXPECT_EQ(mode_field(), " BAUDOT ");
  end_contact({"\r", "\r", "\r", "\r", "\r", "\r", "\r"});
  ASSERT_TRUE(wait_no_box());
  // No report yet: frequency empty, the controller's mode.
  EXPECT_EQ(log_file(), contact("", "BAUDOT", "ABCDEFGHIJKLMNO").offered().bytes);
}

TEST_F(LogTest, EscapeInTheFormRedoesOrAborts) {
  start();
  start_contact("DL1ABC");
  press(keys::F(5));
  answer("END/ABORT QSO? ", "E");
  answer("NAME: ", "first\r");
  answer("QTH: ", keys::kEscape);
  answer("REDO/ABORT LOG ENTRY? ", "q");  // ignored
  press("r");
  // The form starts again in a cleared box.
  ASSERT_TRUE(wait_gone("REDO/ABORT"));
  EXPECT_TRUE(term().wait_for_text("NAME: "));
  EXPECT_EQ(term().screen_text().find("FIRST"), std::string::npos);
  for (const char* a : {"second", "", "", "", "", "", ""}) press(std::string(a) + "\r");
  ASSERT_TRUE(wait_no_box());
  EXPECT_EQ(log_file(), contact("", "BAUDOT", "DL1ABC").put(69, "SECOND").offered().bytes);

  start_contact("W1AW");
  press(keys::F(5));
  answer("END/ABORT QSO? ", "e");
  answer("NAME: ", keys::kEscape);
  // An ignored key first ends the Escape's time for a function key digit.
  answer("REDO/ABORT LOG ENTRY? ", "q");
  press("a");
  ASSERT_TRUE(wait_no_box());
  EXPECT_EQ(log_file().size(), kRecord);
  EXPECT_EQ(qso_field(), "        ");
}

TEST_F(LogTest, UnwritableLogIsReportedAndRetriedOnceMended) {
  harness::StationOptions options;
  harness::TempDir paths;
  std::string station_text = harness::station_file(paths);
  const std::string log_dir = paths.file("LOGS");
  station_text.replace(station_text.find(paths.file("LOG.DAT")), paths.file("LOG.DAT").size(), log_dir + "/LOG.DAT");
  options.station = station_text;
  start(options);

  start_contact("DL1ABC");
  end_contact({"joe\r", "\r", "\r", "\r", "\r", "\r", "\r"});
  answer("Unable to Write Log File: Press any key to continue", " ");
  ASSERT_TRUE(term().wait_for_text("REDO/ABORT LOG ENTRY? "));
  ASSERT_EQ(mkdir(log_dir.c_str(), 0755), 0);
  press("R");  // the same record again, without asking the form
  ASSERT_TRUE(wait_no_box()) << term().screen_text();
  EXPECT_EQ(paths.read("LOGS/LOG.DAT"), contact("", "BAUDOT", "DL1ABC").put(69, "JOE").offered().bytes);
}

TEST_F(LogTest, FailedWriteLeavesNoPartialRecord) {
  harness::StationOptions options;
  // /dev/full, a device that takes nothing, is no log file: refused at its
  // open. (A write that fails on a regular file is the next test's.)
  options.station = "1\n2\nQX0TST\nSAM\nTESTVILLE\n/dev/full\nCQ\nQRZ\nEQUIP.TXT\nSAVE.TXT\n";
  start(options);
  start_contact("DL1ABC");
  end_contact({"\r", "\r", "\r", "\r", "\r", "\r", "\r"});
  answer("Unable to Write Log File: Press any key to continue", " ");
  answer("REDO/ABORT LOG ENTRY? ", "a");
  ASSERT_TRUE(wait_no_box());
  EXPECT_EQ(qso_field(), "        ");
}

// A log that is a FIFO (nobody reading: an open that waited would wait for
// ever) holds neither the start, which reads it for the contacts worked
// before, nor the form, which says it cannot write it and keeps the record.
TEST_F(LogTest, ALogThatIsAFifoHoldsNothingUp) {
  station = std::make_unique<harness::Station>(fixed_clock());
  ASSERT_EQ(mkfifo(station->dir.file("LOG.DAT").c_str(), 0600), 0);
  station->start_ready();
  start_contact("DL1ABC");
  end_contact({"joe\r", "\r", "\r", "\r", "\r", "\r", "\r"});
  answer("Unable to Write Log File: Press any key to continue", " ");
  answer("REDO/ABORT LOG ENTRY? ", "R");  // the same record again: refused again
  answer("Unable to Write Log File: Press any key to continue", " ");
  answer("REDO/ABORT LOG ENTRY? ", "A");
  ASSERT_TRUE(wait_no_box());
  EXPECT_EQ(qso_field(), "        ");
  EXPECT_EQ(station->exit(), 0);
}

TEST_F(LogTest, WriteCutShortLeavesTheEarlierRecordsWhole) {
  // A file size limit of 1000 bytes lets the fifth record reach the disk
  // only in part; the write then fails (SIGXFSZ ignored, EFBIG).
  harness::StationOptions options = fixed_clock();
  options.wrapper = {"sh", "-c", "trap '' XFSZ; exec prlimit --fsize=1000 -- \"$@\"", "sh"};
  station = std::make_unique<harness::Station>(options);
  station->start_ready();
  // Four whole records, and the torn tail of a fifth left by a crash.
  const std::string four = std::string(4 * kRecord, 'R');
  station->dir.write("LOG.DAT", four + std::string(10, 'T'));

  start_contact("DL1ABC");
  end_contact({"\r", "\r", "\r", "\r", "\r", "\r", "\r"});
  answer("Unable to Write Log File: Press any key to continue", " ");
  ASSERT_TRUE(term().wait_for_text("REDO/ABORT LOG ENTRY? "));
  EXPECT_EQ(log_file(), four);
  press("R");  // fails the same way
  answer("Unable to Write Log File: Press any key to continue", " ");
  answer("REDO/ABORT LOG ENTRY? ", "A");
  ASSERT_TRUE(wait_no_box());
  EXPECT_EQ(log_file(), four);
}

TEST_F(LogTest, ExitWithContactInProgressAsksToEndIt) {
  start();
  start_contact("DL1ABC");
  press(keys::AltF(10));
  answer("END/ABORT QSO? ", "e");
  answer("NAME: ", "joe\r\r\r\r\r\r\r");
  EXPECT_EQ(term().wait_exit(10000ms), 0);
  EXPECT_EQ(log_file(), contact("", "BAUDOT", "DL1ABC").put(69, "JOE").offered().bytes);
}

TEST_F(LogTest, TerminationSignalLogsTheContactInProgress) {
  start();
  start_contact("DL1ABC");
  term().signal(SIGTERM);
  EXPECT_NE(term().wait_exit(10000ms), -1);
  EXPECT_EQ(log_file(), contact("", "BAUDOT", "DL1ABC").bytes);
}

TEST_F(LogTest, TerminationSignalInADialogue) {
  // During the end-of-contact form: logged as ended, the details empty.
  start();
  start_contact("DL1ABC");
  press(keys::F(5));
  answer("END/ABORT QSO? ", "e");
  answer("NAME: ", "joe\r");
  answer("QTH: ", "ber");
  ASSERT_TRUE(term().wait_for_text("QTH: BER"));
  term().signal(SIGTERM);
  EXPECT_NE(term().wait_exit(10000ms), -1);
  EXPECT_EQ(log_file(), contact("", "BAUDOT", "DL1ABC").bytes);

  // During the call-sign entry: no contact has started, nothing is logged.
  start();
  press(keys::F(5));
  answer("CALL SIGN: ", "dl1");
  ASSERT_TRUE(term().wait_for_text("CALL SIGN: DL1"));
  term().signal(SIGTERM);
  EXPECT_NE(term().wait_exit(10000ms), -1);
  EXPECT_FALSE(station->dir.exists("LOG.DAT"));
}

}  // namespace
}  // namespace operating
