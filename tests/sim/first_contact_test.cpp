// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// A newcomer's first contact, end to end: veska on the in-process simulated
// station, driven through its terminal, and the same station as a remote
// shack has it: veska-sim on pseudo-terminals behind a real ser2net, reached
// over RFC 2217. The simulated band runs sixteen times faster than real time
// so that the whole contact takes seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "harness/bridges.h"
#include "harness/terminal.h"

namespace {

using namespace harness;
using namespace std::chrono_literals;

// Seed 7 puts QL4VK (operator JORN in OAKRIDGE) on the band.
constexpr const char* kStation = "QL4VK";

StationOptions simulated_station() {
  StationOptions o;
  o.env["VESKA_COM1"] = "sim:pk232?seed=7&speed=16";
  o.env["VESKA_COM2"] = "sim:ts440?seed=7";
  return o;
}

// veska-sim's PK-232 and TS-440 served by ser2net on the loopback address;
// ser2net opens both devices at 9,600 baud, and veska sets their speeds.
struct RemoteShack {
  RemoteShack() {
    const std::string pk232_path =
        pk232.start({VESKA_SIM_BINARY, "pk232", "--seed", "7", "--speed", "16"}) ? pk232.first_line() : "";
    const std::string ts440_path = ts440.start({VESKA_SIM_BINARY, "ts440", "--seed", "7"}) ? ts440.first_line() : "";
    ser2net = std::make_unique<Ser2net>(
        std::vector<Ser2netPort>{{"telnet(rfc2217)", pk232_path}, {"telnet(rfc2217)", ts440_path}});
    up = !pk232_path.empty() && !ts440_path.empty() && ser2net->start();
  }
  StationOptions options() const {
    StationOptions o;
    o.env["VESKA_COM1"] = "rfc2217:127.0.0.1:" + std::to_string(ser2net->port(0));
    o.env["VESKA_COM2"] = "rfc2217:127.0.0.1:" + std::to_string(ser2net->port(1));
    return o;
  }
  ChildProcess pk232, ts440;
  std::unique_ptr<Ser2net> ser2net;
  bool up = false;
};

struct Wiring {
  const char* what;
  bool through_ser2net;
};
void PrintTo(const Wiring& w, std::ostream* os) { *os << w.what; }

class FirstContact : public ::testing::TestWithParam<Wiring> {};

void type(Terminal& t, std::string_view text) {
  for (char c : text) t.send(std::string(1, c));
}

TEST_P(FirstContact, AnswerTheSimulatedCqWorkTheStationAndLogIt) {
  std::unique_ptr<RemoteShack> shack;
  StationOptions options = simulated_station();
  if (GetParam().through_ser2net) {
    if (!Ser2net::installed()) GTEST_SKIP() << "ser2net is not installed";
    shack = std::make_unique<RemoteShack>();
    ASSERT_TRUE(shack->up) << shack->ser2net->log();
    options = shack->options();
  }
  Station st(options);
  st.start();
  Terminal& t = st.term();
  t.send(" ");
  ASSERT_TRUE(t.wait_for_row(2, "BAUDOT")) << t.screen_text();
  // The transceiver reports itself once AI1 is on: VFO A on 20 m, FSK.
  ASSERT_TRUE(t.wait_for_row(2, "14085.000 KHZ/FSK")) << t.screen_text();
  ASSERT_TRUE(t.wait_for_row(2, "RCVE")) << t.screen_text();

  // A station calls CQ in the receive pane, on a line of its own: nothing
  // of it runs into the controller's answers to the start-up commands.
  ASSERT_TRUE(t.wait_for_text(std::string("CQ CQ CQ DE ") + kStation, 15s)) << t.screen_text();
  ASSERT_TRUE(t.wait_for_text("PSE K", 15s)) << t.screen_text();
  for (int row = 4; row <= 18; ++row) {
    const std::string line = t.row_text(row);
    const bool prompt = line.find("cmd:") != std::string::npos;
    EXPECT_FALSE(prompt && line.find(kStation) != std::string::npos) << line;
  }

  // F5 opens the contact with its call sign; it shows in the QSO field.
  t.send(keys::F(5));
  ASSERT_TRUE(t.wait_for_text("CALL SIGN: "));
  type(t, "ql4vk\r");
  ASSERT_TRUE(t.wait_for_row(2, kStation)) << t.screen_text();
  EXPECT_EQ(t.text_at(23, 2, 5), kStation);

  // F6 calls it, the controller keying the transceiver meanwhile; once our
  // transmission has gone it answers with its report, name and QTH.
  t.send(keys::F(6));
  ASSERT_TRUE(t.wait_for_text("QL4VK QL4VK QL4VK DE QX0TST QX0TST +SAM+ IN TESTVILLE", 10s)) << t.screen_text();
  // Two veska-sim programs have no keying wire between them: only the
  // in-process station's transceiver shows the controller's transmission.
  if (!GetParam().through_ser2net) {
    ASSERT_TRUE(t.wait_for_row(2, "XMIT")) << t.screen_text();
  }
  ASSERT_TRUE(t.wait_for_row(2, "RCVE", 15s)) << t.screen_text();
  ASSERT_TRUE(t.wait_for_text("NAME JORN JORN", 30s)) << t.screen_text();
  ASSERT_TRUE(t.wait_for_text("QTH OAKRIDGE OAKRIDGE", 15s)) << t.screen_text();

  // F10, a typed reply and F8: it signs off.
  t.send(keys::F(10));
  ASSERT_TRUE(t.wait_for_text("QL4VK DE QX0TST"));
  type(t, "TNX JORN 73\r");
  t.send(keys::F(8));
  ASSERT_TRUE(t.wait_for_text("TNX FER QSO", 30s)) << t.screen_text();

  // F5 ends the contact; the form's answers go into the log.
  t.send(keys::F(5));
  ASSERT_TRUE(t.wait_for_text("END/ABORT QSO? "));
  t.send("e");
  // Each answer is typed once its question shows; a full RST field (three
  // characters) ends its entry by itself.
  const struct {
    const char* question;
    const char* answer;
  } form[] = {{"NAME: ", "jorn\r"},      {"QTH: ", "oakridge\r"},           {"POWER: ", "100\r"}, {"RST Sent: ", "599"},
              {"RST Received: ", "589"}, {"COMMENTS: ", "first contact\r"}, {"CONTEST: ", "\r"}};
  for (const auto& field : form) {
    ASSERT_TRUE(t.wait_for_text(field.question)) << t.screen_text();
    type(t, field.answer);
  }
  ASSERT_TRUE(t.wait_for_text("TEXT IN"));
  // The contact has ended: the QSO field is cleared.
  for (auto until = std::chrono::steady_clock::now() + 5s;
       t.text_at(23, 2, 8) != "        " && std::chrono::steady_clock::now() < until;)
    t.pump_wait(10ms);
  EXPECT_EQ(t.text_at(23, 2, 8), "        ");

  EXPECT_EQ(st.exit(), 0);
  const std::string log = st.dir.read("LOG.DAT");
  ASSERT_EQ(log.size(), 202u);
  EXPECT_EQ(std::string(log.c_str() + 45), kStation);  // call
  EXPECT_EQ(std::string(log.c_str() + 0), "14085.000");  // freq
  EXPECT_EQ(std::string(log.c_str() + 10, 6), "BAUDOT");  // mode, from the PK-232 in FSK
  EXPECT_EQ(std::string(log.c_str() + 69), "JORN");  // name
  EXPECT_EQ(std::string(log.c_str() + 90), "OAKRIDGE");  // qth
  EXPECT_EQ(std::string(log.c_str() + 121), "FIRST CONTACT");  // comments
}

INSTANTIATE_TEST_SUITE_P(Wirings, FirstContact,
                         ::testing::Values(Wiring{"in_process", false}, Wiring{"ser2net_rfc2217", true}),
                         [](const ::testing::TestParamInfo<Wiring>& param) { return std::string(param.param.what); });

}  // namespace
