// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The station on the shack's network, as a logger beside it and the other
// stations of a site meet it: WSJT-X's reference server (udp_daemon) sees
// the station and each contact; a peer's malformed or hostile datagrams are
// counted and change nothing; the contacts of the own log and of the group
// show as worked before on the bottom frame line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "harness/log_records.h"
#include "harness/operating_fixture.h"
#include "harness/wsjtx.h"
#include "network/worked.h"
#include "wsjtx/message.h"

namespace operating {
namespace {

constexpr int kBottomRow = 25;

// Until `text` is off the screen of `term`.
bool wait_off_screen(harness::Terminal& term, std::string_view text) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  for (;;) {
    term.pump();
    if (term.screen_text().find(text) == std::string::npos) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    term.pump_wait(50ms);
  }
}

// The bottom line's notice once a contact with `call` starts on `st`, ""
// for a call never worked (read as the box closes: the notice is made
// before the screen is drawn again); the contact is then aborted.
std::string notice_on(harness::Station& st, const std::string& call, bool worked = true) {
  harness::Terminal& term = st.term();
  term.send(keys::F(5));
  EXPECT_TRUE(term.wait_for_text("CALL SIGN: ")) << term.screen_text();
  term.send(call + "\r");
  EXPECT_TRUE(wait_off_screen(term, "CALL SIGN: ")) << term.screen_text();
  std::string shown;
  if (!worked || term.wait_for_row(kBottomRow, call + ": ")) {
    shown = term.row_text(kBottomRow);
    if (shown.find(call + ": ") == std::string::npos) shown = call + ": ";
    shown = shown.substr(shown.find(call + ": "));
    shown = shown.substr(0, shown.find(" \u2550"));
    if (shown == call + ": ") shown.clear();
  }
  term.send(keys::F(5));
  EXPECT_TRUE(term.wait_for_text("END/ABORT QSO? ")) << term.screen_text();
  term.send("a");
  EXPECT_TRUE(wait_off_screen(term, "END/ABORT QSO? ")) << term.screen_text();
  return shown;
}

class NetworkTest : public OperatingTest {
 protected:
  void start_on(const std::string& udp, harness::StationOptions options = {}) {
    options.env["VESKA_UDP"] = udp;
    start(options);
  }
  // The transceiver's report, until the status line shows `shown`.
  void tune(char mode, std::string_view hz, std::string_view shown) {
    rig().write(if_report(mode, '0', hz));
    ASSERT_TRUE(term().wait_for_row(2, shown)) << term().screen_text();
  }
  void first_contact() {
    start_contact("DL1ABC");
    end_contact({"joe\r", "berlin\r", "100\r", "599", "579", "nice signal\r", "dx\r"});
    ASSERT_TRUE(wait_no_box()) << term().screen_text();
  }
  // F5, A: the contact in progress ends unlogged.
  void abort_contact() {
    press(keys::F(5));
    answer("END/ABORT QSO? ", "a");
    ASSERT_TRUE(wait_no_box());
  }
  std::string bottom() { return term().row_text(kBottomRow); }
  // The PK-232 answers, so that the bottom frame line is the network's alone.
  static void pk232_answers(harness::Station& st) {
    st.pk232.write("cmd:");
    ASSERT_TRUE(st.term().wait_for_text("cmd:")) << st.term().screen_text();
  }
  std::string notice_for(const std::string& call, bool worked = true) { return notice_on(*station, call, worked); }
  // Alt-F10; what VESKA printed after its screen, the counts among it.
  std::string exit_and_tail() {
    const size_t before = term().output().size();
    EXPECT_EQ(station->exit(), 0);
    return term().output().substr(before);
  }
};

wsjtx::QsoLogged contact_with(const std::string& call) {
  wsjtx::QsoLogged qso;
  qso.time_on = {2026, 12, 14, 20 * 3600000};
  qso.time_off = {2026, 12, 14, 20 * 3600000 + 300000};
  qso.dx_call = call;
  qso.tx_hz = 14085000;
  qso.mode = "RTTY";
  qso.my_call = "QX0OTH";
  return qso;
}

TEST_F(NetworkTest, ALoggerOnTheSameMachineSeesTheStationItsStatusAndEachContact) {
  if (harness::UdpDaemon::path().empty()) GTEST_SKIP() << "udp_daemon (Debian package wsjtx) is not installed";
  harness::UdpDaemon logger;
  ASSERT_TRUE(logger.start()) << logger.output();
  harness::StationOptions options;
  options.env["VESKA_ADIF"] = "LIVE.ADI";  // the ADIF copy, to hold the Logged ADIF against
  options.env["VESKA_CONTEST"] = "ARRL-RTTY";
  options.env["VESKA_GRID"] = "jo62qm";
  options.env["VESKA_OPERATOR"] = "qx0op";
  start_on("127.0.0.1:" + std::to_string(logger.port()), options);
  // udp_daemon names an instance by its id and address.
  const std::string veska = "VESKA-QX0TST(::ffff:127.0.0.1)";
  ASSERT_TRUE(logger.wait_for("Discovered WSJT-X instance: " + veska + " v" VESKA_VERSION)) << logger.output();

  tune('2', "00014250000", "14250.000 KHZ/USB");  // USB on 14.250 MHz: a Status
  EXPECT_TRUE(logger.wait_for(veska + ": Dial frequency changed to 14250000")) << logger.output();
  EXPECT_TRUE(logger.wait_for(veska + ": Mode changed to SSBUSB")) << logger.output();

  first_contact();
  EXPECT_TRUE(logger.wait_for(veska + ": Logged DL1ABC grid:  power: 100 sent: 599 recd: 579 freq: 14250000 "
                                      "time_off: 2026-03-05 14:07:"))
      << logger.output();
  EXPECT_TRUE(logger.wait_for("op: QX0OP my_call: QX0TST my_grid: JO62QM")) << logger.output();
  // Logged ADIF: the header and the record the ADIF mirror writes.
  EXPECT_TRUE(logger.wait_for("VESKA contact log\n<ADIF_VER:5>3.1.4\n<PROGRAMID:5>VESKA\n")) << logger.output();
  const std::string copy = station->dir.read("LIVE.ADI");
  const std::string record = copy.substr(copy.find("<EOH>\n") + 6);
  EXPECT_EQ(record.rfind("<CALL:6>DL1ABC <QSO_DATE:8>20260305 <TIME_ON:4>1407 ", 0), 0u) << copy;
  EXPECT_NE(record.find("<STATION_CALLSIGN:6>QX0TST <MY_GRIDSQUARE:6>JO62QM <OPERATOR:5>QX0OP <EOR>"),
            std::string::npos)
      << copy;
  EXPECT_TRUE(logger.wait_for("<EOH>\n" + record)) << logger.output();

  const std::string tail = exit_and_tail();
  EXPECT_TRUE(logger.wait_for("Removed WSJT-X instance: " + veska)) << logger.output();  // Close
  EXPECT_NE(tail.find(" 0 dropped;"), std::string::npos) << tail;
}

TEST_F(NetworkTest, APeersBadDatagramsAreCountedAndItsContactsShowAsWorkedBefore) {
  harness::UdpPeer peer;
  harness::StationOptions options;
  options.env["VESKA_UDP_ID"] = "POSITION-2";
  options.env["VESKA_GRID"] = "KP20";
  start_on("127.0.0.1:" + std::to_string(peer.port()), options);
  std::string datagram;
  int veska_port = 0;
  ASSERT_TRUE(peer.receive(datagram, veska_port));
  wsjtx::Message heartbeat;
  ASSERT_EQ(wsjtx::decode(datagram, heartbeat), wsjtx::Fault::kNone);
  EXPECT_EQ(heartbeat.id, "POSITION-2");
  EXPECT_EQ(heartbeat.heartbeat.max_schema, wsjtx::kSchema);
  // As a server answers a new client: the schema both speak, here 2.
  wsjtx::Heartbeat answer;
  answer.max_schema = 2;
  peer.send_to(veska_port, wsjtx::encode_heartbeat("POSITION-2", 2, answer));

  const std::string good = wsjtx::encode_qso_logged("WSJT-X", 3, contact_with("QL4VK/P"));
  std::string bad_magic = good, schema_1 = good, schema_4 = good;
  bad_magic[3] = '\x00';
  schema_1[7] = '\x01';
  schema_4[7] = '\x04';
  const std::string hostile[] = {
      bad_magic,
      schema_1,
      schema_4,
      good.substr(0, good.size() - 3),  // cut in a field
      wsjtx::encode_qso_logged("WSJT-X", 3, contact_with(std::string(300, 'Q'))),  // a call past any size
      wsjtx::encode_qso_logged("WSJT-X", 3, contact_with("QX9\x1b[2J\x1b[1;1H")),  // no call: a control sequence
      wsjtx::encode_qso_logged("POSITION-2", 3, contact_with("QX9OWN")),  // our own id
      wsjtx::encode_close("WSJT-X", 3).replace(11, 1, "\x07"),  // a Replay
  };
  for (const std::string& bytes : hostile) peer.send_to(veska_port, bytes);
  // The same contact twice, as WSJT-X reports it: QSO Logged and Logged ADIF.
  peer.send_to(veska_port, good);
  peer.send_to(veska_port, wsjtx::encode_logged_adif("WSJT-X", 3,
                                                     "<adif_ver:5>3.0.7\n<programid:6>WSJT-X\n<EOH>\n<call:7>QL4VK/P "
                                                     "<qso_date:8>20261214 <time_on:6>200000 <freq:9>14.085000 "
                                                     "<band:3>20m <mode:4>RTTY <eor>"));

  pk232_answers(*station);
  tune('6', "00014085000", "14085.000 KHZ/FSK");  // FSK: the contact is BAUDOT, on 20 m
  // The Status for the new frequency goes in schema 2 (an earlier one may
  // have gone before the answer came).
  bool status_in_2 = false;
  for (wsjtx::Message status; !status_in_2 && peer.receive(datagram, veska_port);)
    status_in_2 = wsjtx::decode(datagram, status) == wsjtx::Fault::kNone &&
                  status.type == static_cast<uint32_t>(wsjtx::Type::kStatus) && status.schema == 2;
  EXPECT_TRUE(status_in_2);
  // Its DE call, then its DE grid.
  EXPECT_NE(datagram.find(std::string("\0\0\0\x06QX0TST\0\0\0\x04KP20", 18)), std::string::npos);
  start_contact("QL4VK");
  EXPECT_TRUE(term().wait_for_row(kBottomRow, "QL4VK: WORKED 1 (LAST 14 DEC 26 20M BAUDOT BY WSJT-X); DUPE 20M BAUDOT"))
      << term().screen_text();
  const std::string line = bottom();
  EXPECT_EQ(line.rfind("\u255a", 0), 0u) << line;  // the frame line whole, nothing drawn over it
  EXPECT_NE(line.find("\u255d"), std::string::npos) << line;
  abort_contact();
  EXPECT_TRUE(wait_gone("WORKED")) << term().screen_text();

  // Nothing the peer sent was taken but the one contact.
  const std::string tail = exit_and_tail();
  EXPECT_NE(tail.find("11 received: 1 contacts taken, 2 from the logger, 2 ignored, 1 bad magic, 2 unknown schema, "
                      "1 truncated, 1 oversize"),
            std::string::npos)
      << tail;
}

// The schema of the station's Close, its last word, as `peer` gets it.
uint32_t last_schema(harness::UdpPeer& peer) {
  std::string datagram;
  int from = 0;
  for (wsjtx::Message message; peer.receive(datagram, from);)
    if (wsjtx::decode(datagram, message) == wsjtx::Fault::kNone &&
        message.type == static_cast<uint32_t>(wsjtx::Type::kClose))
      return message.schema;
  return 0;
}

std::string adif_contact(std::string_view fields) { return "<EOH>\n" + std::string(fields) + " <EOR>\n"; }

TEST_F(NetworkTest, OnlyTheLoggersAddressIsHeardAndNothingButTheTablesNamesOfAPeerReachTheScreen) {
  harness::UdpPeer logger, stranger;
  start_on("127.0.0.1:" + std::to_string(logger.port()));
  std::string datagram;
  int veska_port = 0;
  ASSERT_TRUE(logger.receive(datagram, veska_port));
  // A stranger on this machine: its contact and its heartbeat answer are
  // never taken (its Status would go in schema 2 if they were).
  stranger.send_to(veska_port, wsjtx::encode_qso_logged("STRANGER", 3, contact_with("QX1STR")));
  wsjtx::Heartbeat lower;
  lower.max_schema = 2;
  stranger.send_to(veska_port, wsjtx::encode_heartbeat("VESKA-QX0TST", 2, lower));
  struct Case {
    std::string sent;  // a Logged ADIF's record, from the logger's address
    const char* id;
    const char* call;
    const char* shown;
  };
  const Case cases[] = {
      {"<call:6>QX4MOD <qso_date:8>99999999 <time_on:4>9999 <band:9>PWNEDBAND <mode:10>PWNEDMODE1", "WSJT-X", "QX4MOD",
       "QX4MOD: WORKED 1 (LAST BY WSJT-X)"},
      {"<call:6>QX4BAD <qso_date:8>20270231 <band:3>20M <mode:3>SSB <submode:3>USB", "N1MM", "QX4BAD",
       "QX4BAD: WORKED 1 (LAST 20M USB BY N1MM); DUPE 20M USB"},
      {"<call:6>QX4FT8 <qso_date:8>20261224 <band:3>40m <mode:3>FT8", "WSJT-X", "QX4FT8",
       "QX4FT8: WORKED 1 (LAST 24 DEC 26 40M BY WSJT-X)"},
      {"<call:6>QX4SSB <qso_date:8>20261224 <freq:6>21.200 <mode:3>SSB", "WSJT-X", "QX4SSB",
       "QX4SSB: WORKED 1 (LAST 24 DEC 26 15M SSB BY WSJT-X)"},
      {"<call:6>QX4ESC <qso_date:8>20261224 <band:3>20m <mode:4>RTTY <submode:4>ASCI", "\x1b[2J\x1b[31mPOS", "QX4ESC",
       "QX4ESC: WORKED 1 (LAST 24 DEC 26 20M ASCII BY ?)"},
  };
  for (const Case& c : cases) logger.send_to(veska_port, wsjtx::encode_logged_adif(c.id, 3, adif_contact(c.sent)));
  pk232_answers(*station);
  tune('2', "00014250000", "14250.000 KHZ/USB");
  for (const Case& c : cases) EXPECT_EQ(notice_for(c.call), c.shown) << c.sent;
  EXPECT_EQ(notice_for("QX1STR", false), "");
  const std::string tail = exit_and_tail();
  EXPECT_NE(tail.find(" 5 received: 5 contacts taken, 0 from the logger, 0 ignored"), std::string::npos) << tail;
  EXPECT_EQ(last_schema(logger), wsjtx::kSchema);
}

TEST_F(NetworkTest, AFloodOfDistinctCallsKeepsAtMostTheBoundOfThemAndTheOwnLogsCalls) {
  using test_records::Fields;
  harness::UdpPeer peer;
  harness::StationOptions options;
  options.env["VESKA_UDP"] = "127.0.0.1:" + std::to_string(peer.port());
  station = std::make_unique<harness::Station>(fixed_clock(options));
  station->dir.write("LOG.DAT", test_records::bytes_of({test_records::record(Fields{
                                    .freq = "14250.000", .mode = "USB", .date = "27 JUN 87", .call = "QL4OWN"})}));
  station->start_ready();
  std::string datagram;
  int veska_port = 0;
  ASSERT_TRUE(peer.receive(datagram, veska_port));
  // Distinct calls, a fifth more than the table keeps of the network's,
  // each sent once VESKA's queue has room.
  const int flood = static_cast<int>(network::kMostNetworkCalls) * 6 / 5;
  auto call = [](int n) {
    std::string text = "QF";
    for (int i = 0; i < 5; ++i, n /= 26) text += static_cast<char>('A' + n % 26);
    return text;
  };
  for (int n = 0; n < flood; ++n) {
    if (n % 32 == 0)
      while (harness::udp_receive_queue(veska_port) > 64 * 1024) std::this_thread::sleep_for(1ms);
    peer.send_to(veska_port, wsjtx::encode_qso_logged("FLOOD", 3, contact_with(call(n))));
  }
  pk232_answers(*station);
  EXPECT_EQ(notice_for(call(flood - 1)), call(flood - 1) + ": WORKED 1 (LAST 14 DEC 26 20M BAUDOT BY FLOOD)");
  EXPECT_EQ(notice_for(call(0), false), "");  // the oldest gave way
  EXPECT_EQ(notice_for("QL4OWN"), "QL4OWN: WORKED 1 (LAST 27 JUN 87 20M USB)");
  const std::string tail = exit_and_tail();
  EXPECT_NE(tail.find(" " + std::to_string(flood) + " contacts taken"), std::string::npos) << tail;
}

TEST_F(NetworkTest, AHeartbeatWithTheStationsOwnIdNeverLowersWhatItSpeaksToTheGroup) {
  harness::NetNamespace site;
  if (!site.failure().empty()) GTEST_SKIP() << site.failure();
  harness::GroupPeer spoofer(site, "239.255.0.1", 2237);
  harness::StationOptions options;
  options.wrapper = site.wrapper();
  options.env["VESKA_UDP_ID"] = "POSITION-1";
  start_on("239.255.0.1:2237?ttl=1", options);
  std::string datagram;
  std::chrono::steady_clock::time_point when;
  ASSERT_TRUE(spoofer.receive(datagram, when));  // its first heartbeat
  wsjtx::Heartbeat lower;
  lower.max_schema = 2;
  spoofer.send(wsjtx::encode_heartbeat("POSITION-1", 2, lower));
  spoofer.send(wsjtx::encode_qso_logged("POSITION-9", 3, contact_with("QX7SPF")));
  pk232_answers(*station);
  EXPECT_EQ(notice_for("QX7SPF"), "QX7SPF: WORKED 1 (LAST 14 DEC 26 20M BAUDOT BY POSITION-9)");
  EXPECT_EQ(station->exit(), 0);
  // The station's last word, after the spoof was taken: in its own schema.
  wsjtx::Message message;
  bool closed = false;
  while (!closed && spoofer.receive(datagram, when))
    closed = wsjtx::decode(datagram, message) == wsjtx::Fault::kNone &&
             message.type == static_cast<uint32_t>(wsjtx::Type::kClose);
  ASSERT_TRUE(closed);
  EXPECT_EQ(message.schema, wsjtx::kSchema);
}

// What a station printed after its screen, once it has ended.
std::string counts_of(harness::Station& st) {
  const size_t before = st.term().output().size();
  EXPECT_EQ(st.exit(), 0);
  const std::string tail = st.term().output().substr(before);
  return tail.substr(std::min(tail.find("veska: network: "), tail.size()));
}

TEST_F(NetworkTest, AStationThatJoinsLateLearnsWhatItsPeersLoggedAndARestartedOneGetsItsDupesBack) {
  using test_records::Fields;
  harness::NetNamespace site;
  if (!site.failure().empty()) GTEST_SKIP() << site.failure();
  harness::StationOptions options;
  options.wrapper = site.wrapper();
  options.env["VESKA_UDP"] = "239.255.0.1:2237?ttl=1";
  auto at = [&](const char* id) {
    harness::StationOptions o = fixed_clock(options);
    o.env["VESKA_UDP_ID"] = id;
    return o;
  };
  // A logger on the group: it takes what is logged, never what is told.
  harness::UdpDaemon logger;
  const bool logging = !harness::UdpDaemon::path().empty();
  if (logging) {
    ASSERT_TRUE(logger.start_on_group(site, "239.255.0.1", 2237)) << logger.output();
  }
  // POS-1's log: a contact of yesterday, told to a station that joins, and
  // one of last year, never told.
  station = std::make_unique<harness::Station>(at("POS-1"));
  station->dir.write(
      "LOG.DAT",
      test_records::bytes_of({
          test_records::record(Fields{
              .freq = " 7040.000", .mode = "BAUDOT", .date = "27 JUN 25", .time_on = "10:00Z", .call = "QL4OLD"}),
          test_records::record(
              Fields{.freq = " 7040.000", .mode = "BAUDOT", .date = " 4 MAR 26", .time_on = "20:00Z", .call = "QL4VK"}),
      }));
  station->start_ready();
  auto second = std::make_unique<harness::Station>(at("POS-2"));
  second->start_ready();
  pk232_answers(*station);
  tune('2', "00014250000", "14250.000 KHZ/USB");
  first_contact();  // DL1ABC, logged on POS-1 while POS-2 listens
  pk232_answers(*second);
  second->ts440.write(if_report('2'));
  ASSERT_TRUE(second->term().wait_for_row(2, "14250.000 KHZ/USB"));
  EXPECT_EQ(notice_on(*second, "DL1ABC"), "DL1ABC: WORKED 1 (LAST 5 MAR 26 20M USB BY POS-1); DUPE 20M USB");

  // POS-3 starts late: POS-1 tells it both contacts of the last two days.
  harness::Station third(at("POS-3"));
  third.start_ready();
  pk232_answers(third);
  EXPECT_EQ(notice_on(third, "QL4VK"), "QL4VK: WORKED 1 (LAST 4 MAR 26 40M BAUDOT BY POS-1)");
  EXPECT_EQ(notice_on(third, "DL1ABC"), "DL1ABC: WORKED 1 (LAST 5 MAR 26 20M USB BY POS-1)");
  EXPECT_EQ(notice_on(third, "QL4OLD", false), "");
  // POS-2 heard that telling too, and heard POS-1's telling at its own
  // start: each contact is taken once.
  EXPECT_NE(counts_of(*second).find(" 2 contacts taken, "), std::string::npos);

  // POS-2 again: its dupe is back.
  second = std::make_unique<harness::Station>(at("POS-2"));
  second->start_ready();
  pk232_answers(*second);
  second->ts440.write(if_report('2'));
  ASSERT_TRUE(second->term().wait_for_row(2, "14250.000 KHZ/USB"));
  EXPECT_EQ(notice_on(*second, "DL1ABC"), "DL1ABC: WORKED 1 (LAST 5 MAR 26 20M USB BY POS-1); DUPE 20M USB");
  EXPECT_NE(counts_of(third).find(" 2 contacts taken, "), std::string::npos);
  if (!logging) return;
  EXPECT_TRUE(logger.wait_for("Removed WSJT-X instance: POS-3")) << logger.output();  // its Close came last
  const std::string seen = logger.output();
  EXPECT_EQ(seen.find("Logged DL1ABC "), seen.rfind("Logged DL1ABC ")) << seen;  // once, as it was logged
  EXPECT_NE(seen.find("Logged DL1ABC "), std::string::npos) << seen;
  EXPECT_EQ(seen.find("QL4VK"), std::string::npos) << seen;
}

TEST_F(NetworkTest, AStationTellsWhatItLoggedAtMostTwoHundredDatagramsASecond) {
  using test_records::Fields;
  harness::NetNamespace site;
  if (!site.failure().empty()) GTEST_SKIP() << site.failure();
  harness::GroupPeer asker(site, "239.255.0.1", 2237);
  harness::StationOptions options;
  options.wrapper = site.wrapper();
  options.env["VESKA_UDP"] = "239.255.0.1:2237?ttl=1";
  options.env["VESKA_UDP_ID"] = "POS-1";
  options.env["VESKA_CONTEST"] = "CQ-WW-RTTY";
  station = std::make_unique<harness::Station>(fixed_clock(options));
  constexpr int kContacts = 400;
  std::vector<QsoRecord> log;
  for (int n = 0; n < kContacts; ++n) {
    std::string call = "QT";
    for (int i = 0, k = n; i < 3; ++i, k /= 26) call += static_cast<char>('A' + k % 26);
    log.push_back(
        test_records::record(Fields{.freq = "14085.000", .mode = "BAUDOT", .date = " 5 MAR 26", .call = call}));
  }
  station->dir.write("LOG.DAT", test_records::bytes_of(log));
  station->start_ready();
  // The station asks as it joins; a peer of another contest is not told.
  std::string datagram;
  std::chrono::steady_clock::time_point when;
  wsjtx::Message message;
  bool asked = false;
  while (!asked && asker.receive(datagram, when))
    asked = wsjtx::decode(datagram, message) == wsjtx::Fault::kNone &&
            message.type == static_cast<uint32_t>(wsjtx::Type::kSiteAsk) && message.contest == "CQ-WW-RTTY";
  ASSERT_TRUE(asked);
  asker.send(wsjtx::encode_site_ask("OTHER", 3, "ARRL-RTTY"));
  asker.send(wsjtx::encode_site_ask("POS-9", 3, "CQ-WW-RTTY"));
  std::vector<std::chrono::steady_clock::time_point> told;
  std::vector<std::string> calls;
  while (told.size() < kContacts && asker.receive(datagram, when, 5000ms))
    if (wsjtx::decode(datagram, message) == wsjtx::Fault::kNone &&
        message.type == static_cast<uint32_t>(wsjtx::Type::kSiteContact)) {
      told.push_back(when);
      calls.push_back(message.qso.dx_call);
    }
  ASSERT_EQ(told.size(), static_cast<size_t>(kContacts));  // once each, not twice
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(std::unique(calls.begin(), calls.end()), calls.end());
  // In any second, at most 200.
  size_t most = 0;
  for (size_t first = 0, last = 0; first < told.size(); ++first) {
    while (last < told.size() && told[last] - told[first] < 1s) ++last;
    most = std::max(most, last - first);
  }
  EXPECT_LE(most, 200u);
  EXPECT_GT(most, 100u);  // and not slower than needed
}

TEST_F(NetworkTest, AHeartbeatGoesEveryFifteenSecondsAndACloseAtTheEnd) {
  harness::UdpPeer peer;
  harness::StationOptions options;
  options.env["VESKA_TIME_SCALE"] = "0.1";  // a tenth: every 1.5 s
  start_on("127.0.0.1:" + std::to_string(peer.port()), options);
  std::vector<std::chrono::steady_clock::time_point> heartbeats;
  std::string datagram;
  int from = 0;
  wsjtx::Message message;
  // The first is read after the start-up: the period is timed from the second.
  while (heartbeats.size() < 3 && peer.receive(datagram, from, 6000ms))
    if (wsjtx::decode(datagram, message) == wsjtx::Fault::kNone &&
        message.type == static_cast<uint32_t>(wsjtx::Type::kHeartbeat))
      heartbeats.push_back(std::chrono::steady_clock::now());
  ASSERT_EQ(heartbeats.size(), 3u);
  EXPECT_GE(heartbeats[2] - heartbeats[1], 1400ms);
  EXPECT_EQ(station->exit(), 0);
  bool closed = false;
  while (!closed && peer.receive(datagram, from))
    closed = wsjtx::decode(datagram, message) == wsjtx::Fault::kNone &&
             message.type == static_cast<uint32_t>(wsjtx::Type::kClose) && message.id == "VESKA-QX0TST";
  EXPECT_TRUE(closed);
}

TEST(NetworkStartUp, AValueOfVeskaUdpThatCannotBeUsedEndsTheStartUpWithItsReason) {
  struct Case {
    const char* value;
    const char* reason;
  };
  const Case cases[] = {
      {"localhost", "not HOST:PORT"},
      {"127.0.0.1:0", "port 0: not 1 to 65535"},
      {"127.0.0.1:2237x", "port 2237x: not 1 to 65535"},
      {"239.255.0.1:2237?ttl=0", "ttl=0: not 1 to 255"},
      {"239.255.0.1:2237?ttl=1&colour=red", "unknown option colour=red"},
      {"239.255.0.1:2237?if=eth0", "if=eth0: not an IPv4 address"},
      {"no-such-host.invalid:2237", "no-such-host.invalid: "},
  };
  for (const Case& c : cases) {
    harness::TempDir dir;
    dir.write("VESKA.MSG", harness::station_file(dir));
    harness::ProgramOptions options;
    options.argv = {VESKA_BINARY};
    options.cwd = dir.path();
    options.env["VESKA_UDP"] = c.value;
    const harness::RunResult result = harness::run_program(options);
    EXPECT_EQ(result.status, 1) << c.value;
    EXPECT_EQ(result.err.rfind(std::string("veska: VESKA_UDP=") + c.value + ": " + c.reason, 0), 0u)
        << c.value << ": " << result.err;
    EXPECT_FALSE(dir.exists("LOG.DAT"));
  }
}

TEST(NetworkStartUp, AGridOrOperatorThatIsNoneEndsTheStartUpWithItsReason) {
  struct Case {
    const char* name;
    const char* value;
    const char* reason;
  };
  const Case cases[] = {
      {"VESKA_GRID", "JO6", "not 4 or 6 characters"},
      {"VESKA_GRID", "JO62Q", "not 4 or 6 characters"},
      {"VESKA_GRID", "JO62QMXX", "not 4 or 6 characters"},
      {"VESKA_GRID", "ZZ62", "its field is not two letters A to R"},
      {"VESKA_GRID", "J062", "its field is not two letters A to R"},
      {"VESKA_GRID", "JOAB", "its square is not two digits"},
      {"VESKA_GRID", "JO62QZ", "its subsquare is not two letters A to X"},
      {"VESKA_GRID", "JO62\x1b[", "its subsquare is not two letters A to X"},
      {"VESKA_OPERATOR", "QX0 OP", "not a call of letters, digits and '/'"},
      {"VESKA_OPERATOR", "QX0OPQX0OPQX0OPQX0OPQ", "not 1 to 20 characters"},
  };
  for (const Case& c : cases) {
    harness::TempDir dir;
    dir.write("VESKA.MSG", harness::station_file(dir));
    harness::ProgramOptions options;
    options.argv = {VESKA_BINARY};
    options.cwd = dir.path();
    options.env[c.name] = c.value;
    const harness::RunResult result = harness::run_program(options);
    EXPECT_EQ(result.status, 1) << c.value;
    EXPECT_EQ(result.err.rfind(std::string("veska: ") + c.name + "=" + c.value + ": " + c.reason, 0), 0u)
        << c.value << ": " << result.err;
  }
}

// Beside a line's notice the worked notice is cut to fit the frame line,
// the LAST part first and the DUPE never.
TEST_F(NetworkTest, TheNoticeFitsBesideALinesNoticeCuttingTheLastPartFirst) {
  using test_records::Fields;
  harness::StationOptions options;
  options.env["VESKA_TIME_SCALE"] = "0.1";  // the PK-232's silence told soon
  station = std::make_unique<harness::Station>(fixed_clock(options));
  station->dir.write("LOG.DAT", test_records::bytes_of({test_records::record(Fields{
                                    .freq = "14250.000", .mode = "USB", .date = "27 JUN 87", .call = "QL4VK"})}));
  station->start_ready();
  const std::string silent = "COM1 (PK232): no answer; is it on, and at 1,200 baud?";
  ASSERT_TRUE(term().wait_for_row(kBottomRow, silent)) << term().screen_text();
  tune('2', "00014250000", "14250.000 KHZ/USB");
  start_contact("QL4VK");
  EXPECT_TRUE(term().wait_for_row(kBottomRow, silent + "; QL4VK: DUPE 20M USB")) << term().screen_text();
  const std::string line = bottom();
  EXPECT_EQ(line.rfind("\u255a", 0), 0u) << line;  // the frame line whole
  EXPECT_NE(line.find("\u255d"), std::string::npos) << line;
  abort_contact();
  // Once the PK-232 answers, the whole notice.
  pk232_answers(*station);
  start_contact("QL4VK");
  EXPECT_TRUE(term().wait_for_row(kBottomRow, "QL4VK: WORKED 1 (LAST 27 JUN 87 20M USB); DUPE 20M USB"))
      << term().screen_text();
}

TEST_F(NetworkTest, TheOwnLogAndEachContactLoggedShowAsWorkedBeforeWithoutANetwork) {
  using test_records::Fields;
  harness::StationOptions options;
  station = std::make_unique<harness::Station>(fixed_clock(options));
  station->dir.write(
      "LOG.DAT",
      test_records::bytes_of({
          test_records::record(Fields{.freq = "14250.000", .mode = "USB", .date = "27 JUN 87", .call = "QL4VK/P"}),
          test_records::record(Fields{.freq = " 7040.000", .mode = "LSB", .date = " 2 JAN 26", .call = "ql4vk"}),
      }));
  station->start_ready();
  pk232_answers(*station);
  tune('2', "00014250000", "14250.000 KHZ/USB");
  start_contact("QL4VK");
  EXPECT_TRUE(term().wait_for_row(kBottomRow, "QL4VK: WORKED 2 (LAST 2 JAN 26 40M LSB); DUPE 20M USB"))
      << term().screen_text();
  abort_contact();
  EXPECT_TRUE(wait_gone("WORKED"));

  start_contact("W1AW");  // new: nothing shown
  EXPECT_EQ(bottom().find("WORKED"), std::string::npos) << bottom();
  end_contact({"\r", "\r", "\r", "\r", "\r", "\r", "\r"});
  ASSERT_TRUE(wait_no_box());
  start_contact("W1AW/P");
  EXPECT_TRUE(term().wait_for_row(kBottomRow, "W1AW/P: WORKED 1 (LAST 5 MAR 26 20M USB); DUPE 20M USB"))
      << term().screen_text();
}

TEST_F(NetworkTest, TwoStationsOnOneMulticastGroupSeeEachOthersContacts) {
  harness::NetNamespace site;
  if (!site.failure().empty()) GTEST_SKIP() << site.failure();
  harness::StationOptions options;
  options.wrapper = site.wrapper();
  options.env["VESKA_UDP"] = "239.255.0.1:2237?ttl=1";
  options.env["VESKA_UDP_ID"] = "POSITION-1";
  start(options);
  options.env["VESKA_UDP_ID"] = "POSITION-2";
  harness::Station second(fixed_clock(options));
  second.start_ready();

  tune('2', "00014250000", "14250.000 KHZ/USB");
  first_contact();  // on the first station

  pk232_answers(second);
  second.ts440.write(if_report('2'));
  ASSERT_TRUE(second.term().wait_for_row(2, "14250.000 KHZ/USB")) << second.term().screen_text();
  second.term().send(keys::F(5));
  ASSERT_TRUE(second.term().wait_for_text("CALL SIGN: "));
  second.term().send("DL1ABC\r");
  EXPECT_TRUE(
      second.term().wait_for_row(kBottomRow, "DL1ABC: WORKED 1 (LAST 5 MAR 26 20M USB BY POSITION-1); DUPE 20M USB"))
      << second.term().screen_text();
  second.term().signal(9);
}

}  // namespace
}  // namespace operating
