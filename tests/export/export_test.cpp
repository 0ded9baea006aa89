// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Log records read back and written as ADIF, Cabrillo and CSV: a table of
// records against the text each format must hold. The listing and the
// reading of a whole log are veska-log's (veska_log_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "export/export.h"
#include "harness/log_records.h"
#include "pk232/mode.h"
#include "ts440/rig.h"

namespace {

using exports::Contact;

using test_records::bytes_of;
using test_records::Fields;
using test_records::record;

// Builds the stored record from the fields and parses it back, so the tests that use it cover the
// reader as well as the writers. A refused record fails the test with the reader's reason, but
// does not stop it: the function returns a value, so it cannot use ASSERT, and the caller goes on
// with whatever the reader left in the contact.
Contact read_ok(const Fields& f) {
  Contact c;
  std::string why;
  EXPECT_TRUE(exports::read_record(record(f), 1, c, why)) << why;
  return c;
}

// Every <NAME:N> of ADIF text is followed by exactly N bytes of data, then a
// blank or the end: the lengths are the byte counts.
bool adif_lengths_hold(const std::string& text, std::string& bad) {
  // Walks the text from tag to tag. In "<CALL:6>DL1ABC <QSO_DATE:8>..." the first tag closes at 7,
  // its data starts at 8, and 8 + 6 = 14 must be the blank before the next tag.
  size_t at = text.find('<');
  while (at != std::string::npos) {
    size_t close = text.find('>', at);
    std::string tag = text.substr(at + 1, close - at - 1);
    size_t colon = tag.find(':');
    size_t next = close + 1;
    // A tag without a colon, such as EOR, carries no data, so the walk only steps past its
    // bracket.
    if (colon != std::string::npos) {
      next += std::stoul(tag.substr(colon + 1));
      // Data that ends exactly at the end of the text is accepted. The size is tested before the
      // character is read, so a length that is too long is reported and never used as an index.
      if (next > text.size() || (next < text.size() && text[next] != ' ' && text[next] != '\n')) {
        bad = tag;
        return false;
      }
    }
    // The search resumes after the counted data, so a '<' inside a value is not mistaken for a
    // tag.
    at = text.find('<', next);
  }
  return true;
}

// One contact and the exact text expected in each format. Fields left off the end of an
// initializer keep their defaults. An empty cabrillo text means more than no output: cabrillo_qso
// must also return false for that contact.
struct ExportCase {
  const char* what;
  Fields fields;
  std::string adif, cabrillo, csv;
};

// What the rows have in common: the record holds only the starting date, so an ending time earlier
// than the starting time belongs to the next day (31 DEC 99, 23:50 to 00:10, ends on 2000-01-01),
// while equal times stay on the same day. ADIF gives the frequency in MHz with six decimals and
// leaves out empty fields. Cabrillo cuts it to whole kHz, 28100.500 becoming 28100. CSV keeps the
// stored text, such as QRP or 5W, and holds a place for every empty field, so each row has 15
// columns and ends in CR LF.
const ExportCase kCases[] = {
    {"a full contact on 20 m in USB",
     {"14250.000", "USB", "100", "27 JUN 87", "12:03Z", "12:41Z", "DL1ABC", "599", "579", "JOE", "BERLIN",
      "NICE SIGNAL", "DX"},
     "<CALL:6>DL1ABC <QSO_DATE:8>19870627 <TIME_ON:4>1203 <QSO_DATE_OFF:8>19870627 <TIME_OFF:4>1241 "
     "<FREQ:9>14.250000 <BAND:3>20m <MODE:3>SSB <SUBMODE:3>USB <RST_SENT:3>599 <RST_RCVD:3>579 "
     "<NAME:3>JOE <QTH:6>BERLIN <TX_PWR:3>100 <COMMENT:11>NICE SIGNAL <SRX_STRING:2>DX "
     "<STATION_CALLSIGN:6>QX0TST <EOR>\n",
     "QSO: 14250 PH 1987-06-27 1203 QX0TST        599 CT     DL1ABC        579 DX\n",
     "1987-06-27,12:03,1987-06-27,12:41,DL1ABC,14250.000,20m,USB,599,579,JOE,BERLIN,100,NICE SIGNAL,DX\r\n"},
    {"across midnight, and across the end of a year",
     {" 7040.000", "CW ", "5W", "31 DEC 99", "23:50Z", "00:10Z", "W1AW"},
     "<CALL:4>W1AW <QSO_DATE:8>19991231 <TIME_ON:4>2350 <QSO_DATE_OFF:8>20000101 <TIME_OFF:4>0010 "
     "<FREQ:8>7.040000 <BAND:3>40m <MODE:2>CW <TX_PWR:1>5 <STATION_CALLSIGN:6>QX0TST <EOR>\n",
     "QSO:  7040 CW 1999-12-31 2350 QX0TST            CT     W1AW\n",
     "1999-12-31,23:50,2000-01-01,00:10,W1AW,7040.000,40m,CW,,,,,5W,,\r\n"},
    {"the century rule: 00 is 2000, and its leap day",
     {" 3580.000", "BAUDOT", "QRP", "29 FEB 00", "00:00Z", "00:00Z", "W1AW"},
     "<CALL:4>W1AW <QSO_DATE:8>20000229 <TIME_ON:4>0000 <QSO_DATE_OFF:8>20000229 <TIME_OFF:4>0000 "
     "<FREQ:8>3.580000 <BAND:3>80m <MODE:4>RTTY <STATION_CALLSIGN:6>QX0TST <EOR>\n",
     "QSO:  3580 RY 2000-02-29 0000 QX0TST            CT     W1AW\n",
     "2000-02-29,00:00,2000-02-29,00:00,W1AW,3580.000,80m,BAUDOT,,,,,QRP,,\r\n"},
    {"the century rule: 69 is 1969",
     {"21080.000", "ASCII", "1KW", " 1 JAN 69", "09:15Z", "09:20Z", "K1ABC"},
     "<CALL:5>K1ABC <QSO_DATE:8>19690101 <TIME_ON:4>0915 <QSO_DATE_OFF:8>19690101 <TIME_OFF:4>0920 "
     "<FREQ:9>21.080000 <BAND:3>15m <MODE:4>RTTY <SUBMODE:4>ASCI <TX_PWR:4>1000 <STATION_CALLSIGN:6>QX0TST "
     "<EOR>\n",
     "QSO: 21080 RY 1969-01-01 0915 QX0TST            CT     K1ABC\n",
     "1969-01-01,09:15,1969-01-01,09:20,K1ABC,21080.000,15m,ASCII,,,,,1KW,,\r\n"},
    {"the last day of the %y century, 31 DEC 68",
     {"28100.500", "FEC", "", "31 DEC 68", "23:59Z", "00:01Z", "K1ABC"},
     "<CALL:5>K1ABC <QSO_DATE:8>20681231 <TIME_ON:4>2359 <QSO_DATE_OFF:8>20690101 <TIME_OFF:4>0001 "
     "<FREQ:9>28.100500 <BAND:3>10m <MODE:3>TOR <SUBMODE:8>AMTORFEC <STATION_CALLSIGN:6>QX0TST <EOR>\n",
     "QSO: 28100 DG 2068-12-31 2359 QX0TST            CT     K1ABC\n",
     "2068-12-31,23:59,2069-01-01,00:01,K1ABC,28100.500,10m,FEC,,,,,,,\r\n"},
    {"an empty frequency: no FREQ, no BAND, and no Cabrillo line",
     {"", "PACKET", "", "27 JUN 87", "12:03Z", "12:41Z", "DL1ABC"},
     "<CALL:6>DL1ABC <QSO_DATE:8>19870627 <TIME_ON:4>1203 <QSO_DATE_OFF:8>19870627 <TIME_OFF:4>1241 "
     "<MODE:3>PKT <STATION_CALLSIGN:6>QX0TST <EOR>\n",
     "",
     "1987-06-27,12:03,1987-06-27,12:41,DL1ABC,,,PACKET,,,,,,,\r\n"},
    {"a frequency outside every band, and VOICE, which ADIF has no mode for",
     {"15000.000", "VOICE", "", "27 JUN 87", "12:03Z", "12:41Z", "DL1ABC"},
     "<CALL:6>DL1ABC <QSO_DATE:8>19870627 <TIME_ON:4>1203 <QSO_DATE_OFF:8>19870627 <TIME_OFF:4>1241 "
     "<FREQ:9>15.000000 <APP_VESKA_MODE:5>VOICE <STATION_CALLSIGN:6>QX0TST <EOR>\n",
     "QSO: 15000 PH 1987-06-27 1203 QX0TST            CT     DL1ABC\n",
     "1987-06-27,12:03,1987-06-27,12:41,DL1ABC,15000.000,,VOICE,,,,,,,\r\n"},
    {"every field at its full width, each taken no further; the call and the exchange widen the QSO: line",
     {"14250.000", "PACKET", "9999", "27 JUN 87", "12:03Z", "12:41Z", "ABCDEFGHIJKLMNO", "599", "579",
      "NAMENAMENAMENAMENAME", "QTHQTHQTHQTHQTHQTHQTHQTHQTHQTH",
      "COMMENTS.COMMENTS.COMMENTS.COMMENTS.COMMENTS.COMMENTS.X", "CONTESTCONTESTCONTES"},
     "<CALL:15>ABCDEFGHIJKLMNO <QSO_DATE:8>19870627 <TIME_ON:4>1203 <QSO_DATE_OFF:8>19870627 "
     "<TIME_OFF:4>1241 <FREQ:9>14.250000 <BAND:3>20m <MODE:3>PKT <RST_SENT:3>599 <RST_RCVD:3>579 "
     "<NAME:20>NAMENAMENAMENAMENAME <QTH:30>QTHQTHQTHQTHQTHQTHQTHQTHQTHQTH <TX_PWR:4>9999 "
     "<COMMENT:55>COMMENTS.COMMENTS.COMMENTS.COMMENTS.COMMENTS.COMMENTS.X "
     "<SRX_STRING:20>CONTESTCONTESTCONTES <STATION_CALLSIGN:6>QX0TST <EOR>\n",
     "QSO: 14250 DG 1987-06-27 1203 QX0TST        599 CT     ABCDEFGHIJKLMNO 579 CONTESTCONTESTCONTES\n",
     "1987-06-27,12:03,1987-06-27,12:41,ABCDEFGHIJKLMNO,14250.000,20m,PACKET,599,579,NAMENAMENAMENAMENAME,"
     "QTHQTHQTHQTHQTHQTHQTHQTHQTHQTH,9999,COMMENTS.COMMENTS.COMMENTS.COMMENTS.COMMENTS.COMMENTS.X,"
     "CONTESTCONTESTCONTES\r\n"},
    {"a call of 13 and an exchange of 6 characters fill Cabrillo's columns",
     {"14250.000", "BAUDOT", "", "27 JUN 87", "12:03Z", "12:41Z", "QX0ABC/P/MM12", "599", "599", "", "", "", "123456"},
     "<CALL:13>QX0ABC/P/MM12 <QSO_DATE:8>19870627 <TIME_ON:4>1203 <QSO_DATE_OFF:8>19870627 <TIME_OFF:4>1241 "
     "<FREQ:9>14.250000 <BAND:3>20m <MODE:4>RTTY <RST_SENT:3>599 <RST_RCVD:3>599 <SRX_STRING:6>123456 "
     "<STATION_CALLSIGN:6>QX0TST <EOR>\n",
     "QSO: 14250 RY 1987-06-27 1203 QX0TST        599 CT     QX0ABC/P/MM12 599 123456\n",
     "1987-06-27,12:03,1987-06-27,12:41,QX0ABC/P/MM12,14250.000,20m,BAUDOT,599,599,,,,,123456\r\n"},
    {"CSV quoting; a stale tail after a NUL is not part of the field",
     {"14250.000", "LSB", "", "27 JUN 87", "12:03Z", "12:41Z", std::string("W1AW\0OLD\x07", 9), "", "", "JO \"JR\"",
      "OAK, RIDGE"},
     "<CALL:4>W1AW <QSO_DATE:8>19870627 <TIME_ON:4>1203 <QSO_DATE_OFF:8>19870627 <TIME_OFF:4>1241 "
     "<FREQ:9>14.250000 <BAND:3>20m <MODE:3>SSB <SUBMODE:3>LSB <NAME:7>JO \"JR\" <QTH:10>OAK, RIDGE "
     "<STATION_CALLSIGN:6>QX0TST <EOR>\n",
     "QSO: 14250 PH 1987-06-27 1203 QX0TST            CT     W1AW\n",
     "1987-06-27,12:03,1987-06-27,12:41,W1AW,14250.000,20m,LSB,,,\"JO \"\"JR\"\"\",\"OAK, RIDGE\",,,\r\n"},
};

TEST(LogExport, RecordsAsAdifCabrilloAndCsv) {
  for (const ExportCase& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each case takes the whole path, from fields to record to contact, and the same contact then
    // goes to all three writers.
    Contact contact = read_ok(c.fields);
    const std::string adif = exports::adif_record(contact, "QX0TST");
    EXPECT_EQ(adif, c.adif);
    std::string bad;
    // Checked apart from the comparison above, because a length miscounted by hand in the table
    // could otherwise agree with the same mistake in the writer.
    EXPECT_TRUE(adif_lengths_hold(adif, bad)) << bad;
    std::string qso, why;
    // Both the result and the text are checked: a refused contact must leave qso empty. The reason
    // is printed only when the result is not the expected one.
    EXPECT_EQ(exports::cabrillo_qso(contact, "QX0TST", "CT", qso, why), !c.cabrillo.empty()) << why;
    EXPECT_EQ(qso, c.cabrillo);
    EXPECT_EQ(exports::csv_row(contact), c.csv);
  }
}

// The names under test come from the program's own tables, not from the list of expected rows. A
// mode renamed or added within the ranges below therefore fails here until both the export table
// and this list know it.
TEST(LogExport, EveryStoredModeNameHasItsAdifAndCabrilloNames) {
  struct Expected {
    const char* stored;
    const char* adif;  // MODE/SUBMODE as exported; "" for none
    const char* cabrillo;
  };
  const Expected expected[] = {
      {"ARQ", "TOR", "DG"},         {"VOICE", "", "PH"},      {"MORSE", "CW", "CW"},
      {"ASCII", "RTTY/ASCI", "RY"}, {"BAUDOT", "RTTY", "RY"}, {"AMTOR", "TOR", "DG"},
      {"PACKET", "PKT", "DG"},      {"ALIST", "TOR", "DG"},   {"FEC", "TOR/AMTORFEC", "DG"},
      {"LSB", "SSB/LSB", "PH"},     {"USB", "SSB/USB", "PH"}, {"CW", "CW", "CW"},
      {"FM", "FM", "FM"},           {"AM", "AM", "PH"},
  };
  // The names as the program stores them: the controller's modes, and the
  // transceiver's (three characters, "CW " with its blank).
  std::vector<std::string> stored;
  // Relies on the mode constants from MODE_ARQ to MODE_FEC being consecutive and indexing
  // pk232_mode_names. A new mode placed outside that range would not be tested.
  for (int mode = MODE_ARQ; mode <= MODE_FEC; ++mode) stored.push_back(pk232_mode_names[mode]);
  for (int mode = 1; mode <= 5; ++mode) stored.push_back(ts440_mode_names[mode]);
  for (const std::string& name : stored) {
    SCOPED_TRACE(name);
    // The lookup gets the name as stored, blank included, so find_mode has to accept "CW " as well
    // as "CW".
    const exports::ModeNames* row = exports::find_mode(name);
    ASSERT_NE(row, nullptr);
    // Only the expected list is searched without trailing blanks: in "CW " the last other
    // character is at 1, so two characters are kept.
    const std::string bare = name.substr(0, name.find_last_not_of(' ') + 1);
    auto want =
        std::find_if(std::begin(expected), std::end(expected), [&](const Expected& e) { return bare == e.stored; });
    // Must stop the test here, since want is dereferenced below.
    ASSERT_NE(want, std::end(expected));
    std::string adif = row->adif_mode;
    // A mode without a submode has an empty string there, not a null pointer, so reading its first
    // character is valid. ASCII gives "RTTY/ASCI", BAUDOT plain "RTTY".
    if (*row->adif_submode) adif += std::string("/") + row->adif_submode;
    EXPECT_EQ(adif, want->adif);
    EXPECT_STREQ(row->cabrillo, want->cabrillo);
  }
  // An unknown name gives null and no default mode, so callers have to check the result.
  EXPECT_EQ(exports::find_mode("XMIT"), nullptr);
}

// Both edges belong to the band, and the step just outside is 0.001 kHz, or 1 Hz: 14350.000 is 20m
// and 14350.001 is no band. Rounding to whole kHz anywhere on the way would fail these cases.
TEST(LogExport, BandEdgesFrom160To10Metres) {
  struct Case {
    std::string khz;
    const char* band;
  };
  // The texts are nine characters wide, padded on the left with blanks as in the records above.
  // Despite the test's name, the last row also tries one frequency below 160 m and one above 10 m.
  const Case cases[] = {
      {" 1799.999", ""},    {" 1800.000", "160m"},  {" 2000.000", "160m"}, {" 2000.001", ""},    {" 3499.999", ""},
      {" 3500.000", "80m"}, {" 4000.000", "80m"},   {" 5060.000", "60m"},  {" 5450.000", "60m"}, {" 7000.000", "40m"},
      {" 7300.000", "40m"}, {" 7300.001", ""},      {"10100.000", "30m"},  {"10150.000", "30m"}, {"10150.001", ""},
      {"14000.000", "20m"}, {"14350.000", "20m"},   {"14350.001", ""},     {"18068.000", "17m"}, {"18168.000", "17m"},
      {"18067.999", ""},    {"21000.000", "15m"},   {"21450.000", "15m"},  {"21450.001", ""},    {"24890.000", "12m"},
      {"24990.000", "12m"}, {"24990.001", ""},      {"27999.999", ""},     {"28000.000", "10m"}, {"29700.000", "10m"},
      {"29700.001", ""},    {"  136.000", "2190m"}, {"50000.000", "6m"},
  };
  for (const Case& c : cases) {
    Fields f;
    f.freq = c.khz;
    // The text goes through read_record, so its conversion to hertz is tested together with the
    // band table. The answer outside every band is an empty string, not null.
    EXPECT_STREQ(exports::adif_band(read_ok(f).freq_hz), c.band) << c.khz;
  }
}

TEST(LogExport, CenturyRuleOfTwoDigitYears) {
  // The cases sit on both sides of the turn: 0 to 68 count from 2000 and 69 to 99 from 1900, so 68
  // gives 2068 but 69 gives 1969.
  const std::pair<int, int> cases[] = {{0, 2000}, {26, 2026}, {68, 2068}, {69, 1969}, {87, 1987}, {99, 1999}};
  for (auto [two, full] : cases) EXPECT_EQ(exports::full_year(two), full) << two;
}

TEST(LogExport, PowerTextToWatts) {
  // The field is free text. A K after the number multiplies it by 1000, so "1.5K" gives "1500"; a
  // W changes nothing, before or after the number. Text without a number gives an empty result,
  // which is why the QRP contact above has no TX_PWR.
  const std::pair<const char*, const char*> cases[] = {
      {"100", "100"},   {"100W", "100"}, {"5 W", "5"}, {"0.5", "0.5"}, {"1KW", "1000"},
      {"1.5K", "1500"}, {"QRP", ""},     {"", ""},     {"W5", "5"},
  };
  for (auto [text, watts] : cases) EXPECT_EQ(exports::power_watts(text), watts) << text;
}

TEST(LogExport, Headers) {
  // The time is passed in, which keeps the header reproducible. The version's length is computed,
  // so a new version number needs no change here; the other lengths are fixed, such as 15 for
  // eight digits, a blank and six digits.
  EXPECT_EQ(exports::adif_header("20261220 163000"),
            "VESKA contact log\n<ADIF_VER:5>3.1.4\n<PROGRAMID:5>VESKA\n<PROGRAMVERSION:" +
                std::to_string(std::strlen(VESKA_VERSION)) +
                ">" VESKA_VERSION "\n<CREATED_TIMESTAMP:15>20261220 163000\n<EOH>\n");
  // These four lines open each Cabrillo header below, whatever the operator supplies.
  const std::string start =
      "START-OF-LOG: 3.0\nCREATED-BY: VESKA " VESKA_VERSION "\nCALLSIGN: QX0TST\nCONTEST: ARRL-RTTY\n";
  // Without lines of the operator's, the template's tags wait blank.
  EXPECT_EQ(exports::cabrillo_header("QX0TST", "ARRL-RTTY") + exports::cabrillo_footer(),
            start +
                "LOCATION:\nCLUB:\nCATEGORY-OPERATOR:\nCATEGORY-ASSISTED:\nCATEGORY-BAND:\nCATEGORY-MODE:\n"
                "CATEGORY-POWER:\nCATEGORY-STATION:\nCATEGORY-TRANSMITTER:\nCLAIMED-SCORE:\nOPERATORS:\nNAME:\n"
                "ADDRESS:\nADDRESS-CITY:\nADDRESS-STATE-PROVINCE:\nADDRESS-POSTALCODE:\nADDRESS-COUNTRY:\nEMAIL:\n"
                "END-OF-LOG:\n");
  // A single line from the operator is enough to drop the whole blank template: the two are not
  // merged, so LOCATION and the rest do not appear.
  EXPECT_EQ(exports::cabrillo_header("QX0TST", "ARRL-RTTY", {"CATEGORY-OPERATOR: SINGLE-OP", "SOAPBOX: FB"}),
            start + "CATEGORY-OPERATOR: SINGLE-OP\nSOAPBOX: FB\n");
  // The station's grid and operator, unless the operator's own lines name them.
  EXPECT_EQ(exports::cabrillo_header("QX0TST", "ARRL-RTTY", {"SOAPBOX: FB"}, "JO62QM", "QX0OP"),
            start + "GRID-LOCATOR: JO62QM\nOPERATORS: QX0OP\nSOAPBOX: FB\n");
  // An operator's line replaces the station's value for the same tag and is not combined with it:
  // KP20 stands, JO62QM is dropped, and OPERATORS appears once.
  EXPECT_EQ(exports::cabrillo_header("QX0TST", "ARRL-RTTY", {"GRID-LOCATOR: KP20", "OPERATORS: QX0TST QX0OP"}, "JO62QM",
                                     "QX0OP"),
            start + "GRID-LOCATOR: KP20\nOPERATORS: QX0TST QX0OP\n");
}

}  // namespace
