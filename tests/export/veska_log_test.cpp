// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// veska-log as the operator runs it: in a station directory, on the log
// file VESKA.MSG names or one given, with its messages and exit status.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "harness/log_records.h"
#include "harness/terminal.h"

namespace {

using harness::RunResult;
using test_records::bytes_of;
using test_records::Fields;
using test_records::record;

constexpr char kRecordAdif[] =
    "<CALL:6>DL1ABC <QSO_DATE:8>19870627 <TIME_ON:4>1203 <QSO_DATE_OFF:8>19870627 <TIME_OFF:4>1241 "
    "<FREQ:9>14.250000 <BAND:3>20m <MODE:3>SSB <SUBMODE:3>USB <NAME:3>JOE <STATION_CALLSIGN:6>QX0TST <EOR>\n";

class VeskaLogTest : public ::testing::Test {
 protected:
  harness::TempDir dir;

  RunResult run(std::vector<std::string> args) {
    harness::ProgramOptions options;
    options.argv = {VESKA_LOG_BINARY};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.cwd = dir.path();
    return harness::run_program(options);
  }
  // The station file, naming LOG.DAT in the station directory.
  void write_station() { dir.write("VESKA.MSG", harness::station_file(dir)); }
  static Fields usb_contact() {
    Fields f;
    f.freq = "14250.000", f.mode = "USB", f.name = "JOE";
    return f;
  }
  // The reason a run's message gives, whatever it is.
  static std::string first_reason(const std::string& err) {
    const std::string mark = "the first: ";
    const size_t at = err.find(mark);
    const size_t end = err.rfind("; left out");
    return at == std::string::npos || end == std::string::npos ? ""
                                                               : err.substr(at + mark.size(), end - at - mark.size());
  }
  static int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }
};

TEST_F(VeskaLogTest, HelpAndVersionReadNoFile) {
  // No VESKA.MSG and no log here: neither needs one.
  RunResult help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("usage: veska-log COMMAND", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("%y rule"), std::string::npos);
  EXPECT_NE(help.out.find("69 to 99 are 1969 to 1999, 00 to 68 are 2000 to 2068"), std::string::npos);
  EXPECT_EQ(run({"adif", "-h"}).out, help.out);
  // --help wins over a directory that does not exist: nothing is entered.
  EXPECT_EQ(run({"-C", "/nonexistent", "--help"}).out, help.out);

  RunResult version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "veska-log " VESKA_VERSION "\n");
  EXPECT_EQ(version.err, "");
}

TEST_F(VeskaLogTest, UsageErrorsAreOneLineAndStatusTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frob"},
      {"list", "--bogus"},
      {"cabrillo"},
      {"cabrillo", "--contest", ""},
      {"adif", "-o"},
      {"list", "A.DAT", "B.DAT"},
      {"-x", "--help"},
      {"cabrillo", "--contest", "T", "--header", "CATEGORY-OPERATOR SINGLE-OP"},
      {"cabrillo", "--contest", "T", "--header", "CALLSIGN: QX9ZZ"},
      {"cabrillo", "--contest", "T", "--header", "SOAPBOX: \x1b[2J"},
      {"cabrillo", "--header"},
      {"list", "-C"},
      {"list", "--directory"},
      {"adif", "--grid", "JO6"},
      {"adif", "--operator", "QX0 OP"},
  };
  for (const auto& args : cases) {
    RunResult r = run(args);
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_EQ(lines(r.err), 1) << shown << r.err;
    EXPECT_EQ(r.err.rfind("veska-log: ", 0), 0u) << r.err;
  }
}

TEST_F(VeskaLogTest, AdifOfTheLogVeskaMsgNames) {
  write_station();
  Fields baudot;
  baudot.mode = "BAUDOT";
  dir.write("LOG.DAT", bytes_of({record(usb_contact()), record(baudot)}));
  RunResult r = run({"adif"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::smatch header;
  ASSERT_TRUE(std::regex_search(r.out, header,
                                std::regex("^VESKA contact log\n<ADIF_VER:5>3\\.1\\.4\n<PROGRAMID:5>VESKA\n"
                                           "<PROGRAMVERSION:[0-9]+>[^\n]+\n<CREATED_TIMESTAMP:15>[0-9]{8} "
                                           "[0-9]{6}\n<EOH>\n")))
      << r.out;
  EXPECT_EQ(r.out.substr(header.length()),
            std::string(kRecordAdif) +
                "<CALL:6>DL1ABC <QSO_DATE:8>19870627 <TIME_ON:4>1203 <QSO_DATE_OFF:8>19870627 "
                "<TIME_OFF:4>1241 <MODE:4>RTTY <STATION_CALLSIGN:6>QX0TST <EOR>\n");

  // -o writes the file instead; --call names another station call.
  r = run({"adif", "--call", "qx9zz", "-o", "OUT.ADI"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(dir.read("OUT.ADI").find("<STATION_CALLSIGN:5>QX9ZZ <EOR>"), std::string::npos);

  // -o never overwrites the log itself.
  const std::string log = dir.read("LOG.DAT");
  r = run({"adif", "-o", "LOG.DAT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lines(r.err), 1) << r.err;
  EXPECT_EQ(dir.read("LOG.DAT"), log);
}

TEST_F(VeskaLogTest, ListCabrilloAndCsvOfAGivenLog) {
  // No VESKA.MSG: the log is named, the own call given.
  dir.write("OTHER.DAT", bytes_of({record(usb_contact())}));
  RunResult list = run({"list", "OTHER.DAT"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out,
            "DATE        ON     OFF    CALL          KHZ  MODE  SENT  RCVD  NAME  QTH  POWER  COMMENTS  CONTEST\n"
            "1987-06-27  12:03  12:41  DL1ABC  14250.000  USB               JOE\n"
            "1 contact\n");

  RunResult cabrillo = run({"cabrillo", "--contest", "TEST-CONTEST", "--call", "QX0TST", "--header",
                            "CATEGORY-OPERATOR: SINGLE-OP", "--header=CATEGORY-MODE: RTTY", "OTHER.DAT"});
  EXPECT_EQ(cabrillo.status, 0) << cabrillo.err;
  EXPECT_EQ(cabrillo.out, "START-OF-LOG: 3.0\nCREATED-BY: VESKA " VESKA_VERSION
                          "\nCALLSIGN: QX0TST\nCONTEST: TEST-CONTEST\n"
                          "CATEGORY-OPERATOR: SINGLE-OP\nCATEGORY-MODE: RTTY\n"
                          "QSO: 14250 PH 1987-06-27 1203 QX0TST                   DL1ABC\nEND-OF-LOG:\n");
  // Without a call sign from anywhere a Cabrillo log cannot be written.
  RunResult no_call = run({"cabrillo", "--contest", "TEST-CONTEST", "OTHER.DAT"});
  EXPECT_EQ(no_call.status, 1);
  EXPECT_EQ(no_call.out, "");
  EXPECT_EQ(lines(no_call.err), 1);

  RunResult csv = run({"csv", "OTHER.DAT"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "date,time_on,date_off,time_off,call,freq_khz,band,mode,rst_sent,rst_rcvd,name,qth,power,comments,"
            "contest\r\n1987-06-27,12:03,1987-06-27,12:41,DL1ABC,14250.000,20m,USB,,,JOE,,,,\r\n");
}

// The listing's columns are as wide as their widest entry.
TEST_F(VeskaLogTest, TheListingAlignsEachColumnToItsWidestEntry) {
  const Fields full = {"14250.000", "USB", "100", "27 JUN 87", "12:03Z",      "12:41Z", "DL1ABC",
                       "599",       "579", "JOE", "BERLIN",    "NICE SIGNAL", "DX"};
  const Fields short_one = {" 7040.000", "CW ", "5W", "31 DEC 99", "23:50Z", "00:10Z", "W1AW"};
  dir.write("TWO.DAT", bytes_of({record(full), record(short_one)}));
  RunResult r = run({"list", "TWO.DAT"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "DATE        ON     OFF    CALL          KHZ  MODE  SENT  RCVD  NAME  QTH     POWER  COMMENTS     CONTEST\n"
            "1987-06-27  12:03  12:41  DL1ABC  14250.000  USB   599   579   JOE   BERLIN  100    NICE SIGNAL  DX\n"
            "1999-12-31  23:50  00:10  W1AW     7040.000  CW                              5W\n"
            "2 contacts\n");
}

// Each record that cannot be read is named by its number and offset with
// its reason, and only it is left out.
TEST_F(VeskaLogTest, EachUnreadableRecordIsNamedWithItsReasonAndLeftOut) {
  struct Case {
    Fields fields;
    std::string why;
  };
  auto with = [](auto change) {
    Fields f;
    change(f);
    return f;
  };
  const Case cases[] = {
      {with([](Fields& f) { f.date = ""; }), "unreadable date \"\""},
      {with([](Fields& f) { f.date = "32 JUN 87"; }), "unreadable date \"32 JUN 87\""},
      {with([](Fields& f) { f.date = "29 FEB 87"; }), "unreadable date \"29 FEB 87\""},
      {with([](Fields& f) { f.date = "27 JUX 87"; }), "unreadable date \"27 JUX 87\""},
      {with([](Fields& f) { f.date = "27 JUN 8"; }), "unreadable date \"27 JUN 8\""},
      {with([](Fields& f) { f.time_on = "24:00Z"; }), "unreadable time on \"24:00Z\""},
      {with([](Fields& f) { f.time_off = "12.41Z"; }), "unreadable time off \"12.41Z\""},
      {with([](Fields& f) { f.freq = "14A50.000"; }), "unreadable frequency \"14A50.000\""},
      {with([](Fields& f) { f.call = "W1\aAW"; }), "byte 0x07 in CALL is not printable"},
      {with([](Fields& f) { f.name = "J\xb3OE"; }), "byte 0xB3 in NAME is not printable"},
      {with([](Fields& f) { f.contest = "DX\x7f"; }), "byte 0x7F in CONTEST is not printable"},
  };
  // Every bad record between two good ones: each alone, none a run.
  std::vector<QsoRecord> records = {record(usb_contact())};
  std::string told;
  for (const Case& c : cases) {
    const size_t number = records.size() + 1;
    told += "veska-log: BAD.DAT: record " + std::to_string(number) + " (byte " +
            std::to_string((number - 1) * sizeof(QsoRecord)) + "): " + c.why + "; left out\n";
    records.push_back(record(c.fields));
    records.push_back(record(usb_contact()));
  }
  dir.write("BAD.DAT", bytes_of(records));
  RunResult r = run({"list", "BAD.DAT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, told);
  EXPECT_NE(r.out.find("\n12 contacts\n"), std::string::npos) << r.out;
}

// A log of which every other record is broken, with a torn tail: the first
// 40 lines are told, each a record or a run, then one line counts the rest
// and the records left out in all.
TEST_F(VeskaLogTest, ManyBadRecordsAreToldInAFewDozenLinesAndATotal) {
  Fields bad = usb_contact();
  bad.date = "31 FEB 87";
  std::vector<QsoRecord> records;
  for (int i = 0; i < 500; ++i) {
    records.push_back(record(usb_contact()));
    records.push_back(record(bad));
    if (i == 1) records.push_back(record(bad));  // records 4 and 5: a run
  }
  dir.write("HALF.DAT", bytes_of(records) + std::string(30, '\0'));
  RunResult r = run({"csv", "HALF.DAT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lines(r.out), 501) << "the header and every good contact";
  EXPECT_EQ(lines(r.err), 41) << r.err;
  const std::string head = "veska-log: HALF.DAT: ";
  EXPECT_EQ(r.err.find(head + "record 2 (byte 202): unreadable date \"31 FEB 87\"; left out\n"), 0u) << r.err;
  EXPECT_NE(r.err.find(head + "records 4 to 5 (bytes 606 to 1009): 2 records that cannot be read"), std::string::npos)
      << r.err;
  // 501 lines, 500 for the bad records and one for the torn tail: 461 more
  // than told.
  EXPECT_TRUE(r.err.ends_with(head + "461 more lines like these; 502 records left out in all\n")) << r.err;
}

TEST_F(VeskaLogTest, BadRecordsAndATornTailAreReportedAfterTheExport) {
  write_station();
  Fields bad_date = usb_contact(), bad_byte = usb_contact(), empty_freq = usb_contact();
  bad_date.date = "31 FEB 87";
  bad_byte.call = "DL1\x1b[2J";
  empty_freq.freq = "";
  dir.write("LOG.DAT", bytes_of({record(usb_contact()), record(bad_date), record(bad_byte), record(empty_freq)}) +
                           std::string(30, '\0'));
  RunResult r = run({"adif"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.substr(r.out.find("<EOH>\n") + 6),
            std::string(kRecordAdif) +
                "<CALL:6>DL1ABC <QSO_DATE:8>19870627 <TIME_ON:4>1203 <QSO_DATE_OFF:8>19870627 "
                "<TIME_OFF:4>1241 <MODE:3>SSB <SUBMODE:3>USB <NAME:3>JOE <STATION_CALLSIGN:6>QX0TST <EOR>\n");
  const std::string log = dir.file("LOG.DAT");
  // Records 2 and 3, next to each other, are one run.
  EXPECT_EQ(r.err, "veska-log: " + log +
                       ": records 2 to 3 (bytes 202 to 605): 2 records that cannot be read, the first: unreadable "
                       "date \"31 FEB 87\"; left out\n" +
                       "veska-log: " + log +
                       ": torn record at byte 808: 30 bytes after the last whole record; left out\n");

  // Cabrillo leaves out, and names, the contact without a frequency too.
  r = run({"cabrillo", "--contest", "TEST"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lines(r.out), 24) << r.out;  // four header lines, the template's 18, one QSO, the end
  EXPECT_NE(r.err.find(": record 4: no frequency; left out\n"), std::string::npos) << r.err;
}

// The CONTEST field holds the exchange received, as the log form asks for
// it; the contest itself is named on the command line.
TEST_F(VeskaLogTest, TheContestFieldIsTheExchangeReceived) {
  write_station();
  Fields serial = usb_contact(), long_call = usb_contact(), long_exchange = usb_contact();
  serial.contest = "042";
  long_call.call = "QX0ABC/P/MM123", long_call.contest = "043";
  long_exchange.call = "W1AW", long_exchange.contest = "MA 1234";
  dir.write("LOG.DAT", bytes_of({record(serial), record(long_call), record(long_exchange)}));

  RunResult adif = run({"adif"});
  EXPECT_EQ(adif.status, 0) << adif.err;
  EXPECT_NE(adif.out.find("<NAME:3>JOE <SRX_STRING:3>042 <STATION_CALLSIGN:6>QX0TST <EOR>"), std::string::npos)
      << adif.out;
  EXPECT_EQ(adif.out.find("CONTEST_ID"), std::string::npos) << adif.out;
  adif = run({"adif", "--contest", "ARRL-RTTY"});
  EXPECT_EQ(adif.status, 0) << adif.err;
  EXPECT_NE(adif.out.find("<SRX_STRING:3>042 <CONTEST_ID:9>ARRL-RTTY <STATION_CALLSIGN:6>QX0TST <EOR>"),
            std::string::npos)
      << adif.out;

  // A 14-character call and a 7-character exchange widen their QSO: lines
  // (the checkers read the fields by the whitespace between them); no
  // contact is left out for a field's width.
  RunResult cabrillo = run({"cabrillo", "--contest", "ARRL-RTTY", "--exchange", "MA"});
  EXPECT_EQ(cabrillo.status, 0) << cabrillo.err;
  EXPECT_EQ(cabrillo.err, "");
  for (const char* line : {
           "QSO: 14250 PH 1987-06-27 1203 QX0TST            MA     DL1ABC            042\n",
           "QSO: 14250 PH 1987-06-27 1203 QX0TST            MA     QX0ABC/P/MM123     043\n",
           "QSO: 14250 PH 1987-06-27 1203 QX0TST            MA     W1AW              MA 1234\n",
       })
    EXPECT_NE(cabrillo.out.find(line), std::string::npos) << line << cabrillo.out;
  // The sent exchange and the own call widen theirs likewise.
  cabrillo = run({"cabrillo", "--contest", "ARRL-RTTY", "--exchange", "1234567", "--call", "QX0ABC/P/MM12"});
  EXPECT_EQ(cabrillo.status, 0) << cabrillo.err;
  EXPECT_NE(cabrillo.out.find("QSO: 14250 PH 1987-06-27 1203 QX0ABC/P/MM12     1234567 DL1ABC            042\n"),
            std::string::npos)
      << cabrillo.out;
}

// The station's locator and operator, from the options or as veska takes
// them from its environment, go into every ADIF record and a Cabrillo log's
// header.
TEST_F(VeskaLogTest, TheStationsGridAndOperatorGoIntoEveryAdifRecord) {
  write_station();
  dir.write("LOG.DAT", bytes_of({record(usb_contact())}));
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    const char* fields;
  };
  const Case cases[] = {
      {{"adif", "--grid", "jo62qm", "--operator", "qx0op"}, {}, "<MY_GRIDSQUARE:6>JO62QM <OPERATOR:5>QX0OP <EOR>"},
      {{"adif"},
       {{"VESKA_GRID", "KP20"}, {"VESKA_OPERATOR", "QX0OP"}},
       "<MY_GRIDSQUARE:4>KP20 <OPERATOR:5>QX0OP <EOR>"},
      {{"adif", "--grid", "JO62"}, {{"VESKA_GRID", "KP20"}}, "<STATION_CALLSIGN:6>QX0TST <MY_GRIDSQUARE:4>JO62 <EOR>"},
      {{"cabrillo", "--contest", "TEST"},
       {{"VESKA_GRID", "jo62qm"}, {"VESKA_OPERATOR", "QX0OP"}},
       "CONTEST: TEST\nGRID-LOCATOR: JO62QM\nLOCATION:\n"},
      {{"cabrillo", "--contest", "TEST", "--operator", "QX0OP"}, {}, "\nOPERATORS: QX0OP\nNAME:\n"},
  };
  for (const Case& c : cases) {
    harness::ProgramOptions options;
    options.argv = {VESKA_LOG_BINARY};
    options.argv.insert(options.argv.end(), c.args.begin(), c.args.end());
    options.cwd = dir.path();
    for (const auto& [name, value] : c.env) options.env[name] = value;
    const RunResult r = harness::run_program(options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.fields), std::string::npos) << c.fields << "\n" << r.out;
  }
  harness::ProgramOptions bad;
  bad.argv = {VESKA_LOG_BINARY, "adif"};
  bad.cwd = dir.path();
  bad.env["VESKA_GRID"] = "ZZ99";
  const RunResult r = harness::run_program(bad);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("veska-log: VESKA_GRID 'ZZ99': its field is not two letters A to R", 0), 0u) << r.err;
}

// The operator keeps the station directory elsewhere: veska-log -C station,
// run from its parent, in every spelling veska takes, finds the station file
// there, and the relative paths, the log file it names, a LOGFILE given and
// the output file, are taken from there too.
TEST_F(VeskaLogTest, StationDirectoryElsewhere) {
  std::filesystem::create_directory(dir.file("station"));
  std::string station = harness::station_file(dir);
  station.replace(station.find(dir.file("LOG.DAT")), dir.file("LOG.DAT").size(), "LOG.DAT");
  dir.write("station/VESKA.MSG", station);
  dir.write("station/LOG.DAT", bytes_of({record(usb_contact())}));
  const std::string listed = "1987-06-27  12:03  12:41  DL1ABC  14250.000  USB               JOE\n1 contact\n";
  for (const std::vector<std::string>& spelling : {std::vector<std::string>{"-C", "station"},
                                                   {"-Cstation"},
                                                   {"--directory", "station"},
                                                   {"--directory=station"},
                                                   {"-C", dir.path(), "-C", "station"}}) {
    std::vector<std::string> args = spelling;
    args.push_back("list");
    RunResult r = run(args);
    EXPECT_EQ(r.status, 0) << spelling[0] << " " << r.err;
    EXPECT_NE(r.out.find(listed), std::string::npos) << spelling[0] << "\n" << r.out;
  }
  RunResult given = run({"list", "-C", "station", "LOG.DAT"});
  EXPECT_EQ(given.status, 0) << given.err;
  EXPECT_NE(given.out.find(listed), std::string::npos) << given.out;

  RunResult adif = run({"-C", "station", "adif", "-o", "OUT.ADI"});
  EXPECT_EQ(adif.status, 0) << adif.err;
  EXPECT_NE(dir.read("station/OUT.ADI").find(kRecordAdif), std::string::npos);
  EXPECT_FALSE(dir.exists("OUT.ADI"));
}

TEST_F(VeskaLogTest, DirectoryThatCannotBeEnteredIsOneLineAndStatusOne) {
  write_station();
  dir.write("LOG.DAT", bytes_of({record(usb_contact())}));
  dir.write("NOT-A-DIRECTORY", "");
  for (const std::string& target : {std::string("/nonexistent/station"), dir.file("NOT-A-DIRECTORY")}) {
    RunResult r = run({"-C", target, "list"});
    EXPECT_EQ(r.status, 1) << target;
    EXPECT_EQ(r.out, "") << target;
    EXPECT_EQ(r.err.rfind("veska-log: cannot change to directory '" + target + "': ", 0), 0u) << r.err;
    EXPECT_EQ(lines(r.err), 1) << r.err;
  }
}

TEST_F(VeskaLogTest, MissingFilesAreOneLineAndStatusOne) {
  RunResult no_station = run({"list"});
  EXPECT_EQ(no_station.status, 1);
  EXPECT_EQ(no_station.out, "");
  EXPECT_EQ(no_station.err, "veska-log: no LOGFILE given, and no ./VESKA.MSG naming one\n");

  write_station();  // names LOG.DAT, which no contact has created yet
  RunResult no_log = run({"adif"});
  EXPECT_EQ(no_log.status, 1);
  EXPECT_EQ(no_log.out, "");
  EXPECT_EQ(no_log.err, "veska-log: cannot read " + dir.file("LOG.DAT") + ": No such file or directory\n");

  // An empty log is a log of no contacts.
  dir.write("LOG.DAT", "");
  RunResult empty = run({"list"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "DATE  ON  OFF  CALL  KHZ  MODE  SENT  RCVD  NAME  QTH  POWER  COMMENTS  CONTEST\n0 contacts\n");
}

// veska-log never writes onto the log it reads: not through -o, nor
// through a standard output that is the log file, by its name or a link.
TEST_F(VeskaLogTest, TheLogIsNeverItsOwnOutput) {
  write_station();
  const std::string log = bytes_of({record(usb_contact())});
  dir.write("LOG.DAT", log);
  ASSERT_EQ(::symlink("LOG.DAT", dir.file("LINK.DAT").c_str()), 0);
  ASSERT_EQ(::link(dir.file("LOG.DAT").c_str(), dir.file("HARD.DAT").c_str()), 0);
  const std::vector<std::vector<std::string>> refused = {
      {"sh", "-c", "\"$0\" adif >> LOG.DAT", VESKA_LOG_BINARY},
      {"sh", "-c", "\"$0\" csv >> LINK.DAT", VESKA_LOG_BINARY},
      {"sh", "-c", "\"$0\" list HARD.DAT >> LOG.DAT", VESKA_LOG_BINARY},
      {VESKA_LOG_BINARY, "adif", "-o", "LINK.DAT"},
  };
  for (const std::vector<std::string>& argv : refused) {
    harness::ProgramOptions options;
    options.argv = argv;
    options.cwd = dir.path();
    RunResult r = harness::run_program(options);
    EXPECT_EQ(r.status, 1) << argv[2];
    EXPECT_EQ(lines(r.err), 1) << argv[2] << ": " << r.err;
    EXPECT_NE(r.err.find("is the log file"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("LOG.DAT"), log) << argv[2];
  }
  // An export appended to any other file is written there.
  harness::ProgramOptions options;
  options.argv = {"sh", "-c", "\"$0\" adif >> COPY.ADI", VESKA_LOG_BINARY};
  options.cwd = dir.path();
  EXPECT_EQ(harness::run_program(options).status, 0);
  EXPECT_NE(dir.read("COPY.ADI").find(kRecordAdif), std::string::npos);
}

// A log of half a gigabyte that holds nothing (a sparse file): read as a
// stream, in far less memory than the file's size, its unreadable records
// one line.
TEST_F(VeskaLogTest, AHugeUnreadableLogIsOneLineInLittleMemory) {
  write_station();
  constexpr long long kRecords = 2500000;  // 505,000,000 bytes
  const std::string good = bytes_of({record(usb_contact())});
  dir.write("LOG.DAT", good);
  ASSERT_EQ(::truncate(dir.file("LOG.DAT").c_str(), static_cast<off_t>(kRecords * 202)), 0);
  {
    std::ofstream tail(dir.file("LOG.DAT"), std::ios::binary | std::ios::app);
    tail << good;
  }
  RunResult r =
      harness::run_program({{VESKA_LOG_BINARY, "csv"}, {}, {}, dir.path()}, std::chrono::milliseconds(100000));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lines(r.out), 3) << "the header and the two good contacts";
  EXPECT_EQ(r.err, "veska-log: " + dir.file("LOG.DAT") +
                       ": records 2 to 2500000 (bytes 202 to 504999999): 2499999 "
                       "records that cannot be read, the first: " +
                       first_reason(r.err) + "; left out\n");
  rusage usage{};
  ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
  // The file's size in kB; a sanitizer's quarantine alone keeps some
  // hundred MB of what was freed.
  EXPECT_LT(usage.ru_maxrss, kRecords * 202 / 1024) << "kB at most";
}

}  // namespace
