// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// VESKA_ADIF: every contact veska logs is appended to that file as an ADIF
// record too, and a file that cannot be written never costs the log record.
#include <sys/stat.h>

#include <csignal>
#include <regex>

#include "harness/operating_fixture.h"

namespace operating {
namespace {

// The first contact of each test, as veska-log and the copy both write it.
constexpr char kFirstRecord[] =
    "<CALL:6>DL1ABC <QSO_DATE:8>20260305 <TIME_ON:4>1407 <QSO_DATE_OFF:8>20260305 <TIME_OFF:4>1407 "
    "<FREQ:9>14.250000 <BAND:3>20m <MODE:3>SSB <SUBMODE:3>USB <RST_SENT:3>599 <RST_RCVD:3>579 <NAME:3>JOE "
    "<QTH:6>BERLIN <TX_PWR:3>100 <COMMENT:11>NICE SIGNAL <SRX_STRING:2>DX <STATION_CALLSIGN:6>QX0TST <EOR>\n";

const std::regex kHeader(
    "^VESKA contact log\n<ADIF_VER:5>3\\.1\\.4\n<PROGRAMID:5>VESKA\n<PROGRAMVERSION:[0-9]+>[^\n]+\n"
    "<CREATED_TIMESTAMP:15>[0-9]{8} [0-9]{6}\n<EOH>\n");

class AdifMirrorTest : public OperatingTest {
 protected:
  // veska with VESKA_ADIF naming `path`, relative to the station directory.
  void start_mirrored(const std::string& path, harness::StationOptions options = {}) {
    options.env["VESKA_ADIF"] = path;
    start(options);
    rig().write(if_report('2'));  // the transceiver in USB
    ASSERT_TRUE(term().wait_for_row(2, "14250.000 KHZ/USB")) << term().screen_text();
  }
  void first_contact() {
    start_contact("DL1ABC");
    end_contact({"joe\r", "berlin\r", "100\r", "599", "579", "nice signal\r", "dx\r"});
  }
  std::string file(std::string_view name) { return station->dir.exists(name) ? station->dir.read(name) : ""; }
  // The records of ADIF text: everything after its header.
  static std::string records(const std::string& adif) {
    std::smatch header;
    if (!std::regex_search(adif, header, kHeader)) return "no header in:\n" + adif;
    return adif.substr(header.length());
  }
};

TEST_F(AdifMirrorTest, EachLoggedContactIsAppendedAsAnAdifRecord) {
  start_mirrored("LIVE.ADI");
  first_contact();
  ASSERT_TRUE(wait_no_box()) << term().screen_text();
  EXPECT_EQ(file("LOG.DAT").size(), 202u);
  EXPECT_EQ(records(file("LIVE.ADI")), kFirstRecord);
  // Stamped by veska's clock when the file was made.
  EXPECT_NE(file("LIVE.ADI").find("<CREATED_TIMESTAMP:15>20260305 "), std::string::npos);

  // A second contact: one more record, no second header.
  start_contact("W1AW");
  end_contact({"\r", "\r", "\r", "\r", "\r", "\r", "\r"});
  ASSERT_TRUE(wait_no_box());
  const std::string second =
      "<CALL:4>W1AW <QSO_DATE:8>20260305 <TIME_ON:4>1407 <QSO_DATE_OFF:8>20260305 <TIME_OFF:4>1407 "
      "<FREQ:9>14.250000 <BAND:3>20m <MODE:3>SSB <SUBMODE:3>USB <RST_SENT:2>59 <RST_RCVD:2>59 "
      "<STATION_CALLSIGN:6>QX0TST <EOR>\n";
  EXPECT_EQ(records(file("LIVE.ADI")), kFirstRecord + second);

  // The copy holds what veska-log makes of the log file.
  harness::ProgramOptions log_options;
  log_options.argv = {VESKA_LOG_BINARY, "adif"};
  log_options.cwd = station->dir.path();
  harness::RunResult exported = harness::run_program(log_options);
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(records(exported.out), records(file("LIVE.ADI")));
}

// VESKA_CONTEST names the contest in the copy, as veska-log adif --contest
// does for the whole log; the exchange received stays SRX_STRING.
TEST_F(AdifMirrorTest, VeskaContestNamesTheContestInEachRecord) {
  harness::StationOptions options;
  options.env["VESKA_CONTEST"] = "ARRL-RTTY";
  start_mirrored("LIVE.ADI", options);
  first_contact();
  ASSERT_TRUE(wait_no_box()) << term().screen_text();
  std::string want = kFirstRecord;
  want.insert(want.find("<STATION_CALLSIGN"), "<CONTEST_ID:9>ARRL-RTTY ");
  EXPECT_EQ(records(file("LIVE.ADI")), want);

  harness::ProgramOptions log_options;
  log_options.argv = {VESKA_LOG_BINARY, "adif", "--contest", "ARRL-RTTY"};
  log_options.cwd = station->dir.path();
  EXPECT_EQ(records(harness::run_program(log_options).out), want);
}

TEST_F(AdifMirrorTest, AFileThatCannotBeWrittenIsShownOnceAndTheLogKeepsTheContact) {
  start_mirrored("ADIF/LIVE.ADI");  // a directory that is not there yet
  first_contact();
  answer("Unable to Write ADIF File: Press any key to continue", " ");
  ASSERT_TRUE(wait_no_box()) << term().screen_text();
  EXPECT_EQ(file("LOG.DAT").size(), 202u);
  EXPECT_EQ(qso_field(), "        ");

  // Once the file can be written, the next contact goes there, after the header.
  ASSERT_EQ(mkdir(station->dir.file("ADIF").c_str(), 0755), 0);
  first_contact();
  ASSERT_TRUE(wait_no_box()) << term().screen_text();
  EXPECT_EQ(file("LOG.DAT").size(), 404u);
  EXPECT_EQ(records(file("ADIF/LIVE.ADI")), kFirstRecord);
}

TEST_F(AdifMirrorTest, AWriteCutShortLeavesTheFileAsItWas) {
  // A file size limit of 1,000 bytes: the log record fits, the ADIF record
  // after 900 bytes already there does not (SIGXFSZ ignored, EFBIG).
  harness::StationOptions options;
  options.wrapper = {"sh", "-c", "trap '' XFSZ; exec prlimit --fsize=1000 -- \"$@\"", "sh"};
  start_mirrored("LIVE.ADI", options);
  const std::string before = "earlier export\n<EOH>\n" + std::string(879, ' ');
  station->dir.write("LIVE.ADI", before);
  first_contact();
  answer("Unable to Write ADIF File: Press any key to continue", " ");
  ASSERT_TRUE(wait_no_box()) << term().screen_text();
  EXPECT_EQ(file("LOG.DAT").size(), 202u);
  EXPECT_EQ(file("LIVE.ADI"), before);

  // A device that fails every write: the same message, the log kept.
  station = nullptr;
  start_mirrored("/dev/full");
  first_contact();
  answer("Unable to Write ADIF File: Press any key to continue", " ");
  ASSERT_TRUE(wait_no_box()) << term().screen_text();
  EXPECT_EQ(file("LOG.DAT").size(), 202u);
}

TEST_F(AdifMirrorTest, AContactLoggedOnATerminationSignalIsCopiedToo) {
  start_mirrored("LIVE.ADI");
  start_contact("DL1ABC");
  term().signal(SIGTERM);
  EXPECT_NE(term().wait_exit(10000ms), -1);
  EXPECT_EQ(file("LOG.DAT").size(), 202u);
  EXPECT_EQ(records(file("LIVE.ADI")),
            "<CALL:6>DL1ABC <QSO_DATE:8>20260305 <TIME_ON:4>1407 <QSO_DATE_OFF:8>20260305 <TIME_OFF:4>1407 "
            "<FREQ:9>14.250000 <BAND:3>20m <MODE:3>SSB <SUBMODE:3>USB <STATION_CALLSIGN:6>QX0TST <EOR>\n");
}

// A FIFO nobody reads takes nothing: the copy is refused at its open, told
// once and switched off; every contact is in the log regardless.
TEST_F(AdifMirrorTest, AFifoWithoutAReaderIsToldOnceAndTheLogKeepsEveryContact) {
  harness::TempDir outputs;
  ASSERT_EQ(mkfifo(outputs.file("LIVE.ADI").c_str(), 0600), 0);
  start_mirrored(outputs.file("LIVE.ADI"));
  first_contact();
  answer("Unable to Write ADIF File: Press any key to continue", " ");
  ASSERT_TRUE(wait_no_box()) << term().screen_text();
  first_contact();
  ASSERT_TRUE(wait_no_box()) << term().screen_text();
  EXPECT_EQ(file("LOG.DAT").size(), 404u);
  EXPECT_EQ(term().screen_text().find("Unable to"), std::string::npos) << "told once";
}

// A FIFO whose reader never reads: the form closes at once and the station
// works on; after ten seconds of taking nothing the copy is told once and
// switched off.
TEST_F(AdifMirrorTest, ACopyThatTakesNothingHoldsNothingAndIsToldOnce) {
  harness::TempDir outputs;
  harness::StalledFifo stalled(outputs.file("LIVE.ADI"));
  ASSERT_TRUE(stalled.ready());
  harness::StationOptions options;
  options.env["VESKA_TIME_SCALE"] = "0.2";  // its ten seconds are two
  start_mirrored(outputs.file("LIVE.ADI"), options);
  first_contact();
  ASSERT_TRUE(wait_no_box()) << term().screen_text();
  EXPECT_EQ(file("LOG.DAT").size(), 202u);
  EXPECT_EQ(qso_field(), "        ");
  press(keys::F(7));  // the station is live meanwhile
  answer("VFO A or B, Memory (A,B,M):", "\x1b");
  ASSERT_TRUE(wait_no_box());
  ASSERT_TRUE(term().wait_for_text("Unable to Write ADIF File: Press any key to continue", 30s));
  press(" ");
  ASSERT_TRUE(wait_no_box()) << term().screen_text();
  first_contact();
  ASSERT_TRUE(wait_no_box()) << term().screen_text();
  EXPECT_EQ(file("LOG.DAT").size(), 404u);
  EXPECT_EQ(term().screen_text().find("Unable to"), std::string::npos) << "switched off, not told again";
}

// A link to the log made while the station runs: the copy's write is
// refused, the log holds its record only.
TEST_F(AdifMirrorTest, ALinkToTheLogMadeLaterIsRefusedAtTheWrite) {
  start_mirrored("LATER.ADI");
  ASSERT_EQ(symlink(station->dir.file("LOG.DAT").c_str(), station->dir.file("LATER.ADI").c_str()), 0);
  first_contact();
  answer("Unable to Write ADIF File: Press any key to continue", " ");
  ASSERT_TRUE(wait_no_box()) << term().screen_text();
  EXPECT_EQ(file("LOG.DAT").size(), 202u) << "records only";
}

}  // namespace
}  // namespace operating
