// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Lines over the network, as the operator of a remote station meets them:
// the real veska in a terminal, its COM ports on "tcp:" and "rfc2217:"
// lines to a real ser2net (or socat) on the loopback address, with the
// test's pseudo-terminals or veska-sim behind it.
#include <gtest/gtest.h>
#include <termios.h>

#include <memory>
#include <regex>
#include <string>

#include "harness/bridges.h"
#include "harness/terminal.h"

namespace {

using namespace harness;
using namespace std::chrono_literals;

constexpr int kBottomRow = 25;

// What start-up sends, the clock's digits aside.
const char kPk232StartUp[] = "\x03" "ECHO OFF\rUSOS ON\rEAS ON\rDAYTIME ##########\rAMTOR\rBAUDOT\r";
const char kTs440StartUp[] = ";AI1;MD6;";

std::string without_digits(const std::string& text) { return std::regex_replace(text, std::regex("[0-9]"), "#"); }

std::string line_name(const std::string& scheme, int port) { return scheme + ":127.0.0.1:" + std::to_string(port); }

speed_t speed_of(int master) {
  termios t{};
  if (::tcgetattr(master, &t) != 0) return B0;
  return cfgetospeed(&t);
}

// 8 data bits, no parity, one stop bit.
bool is_8n1(int master) {
  termios t{};
  return ::tcgetattr(master, &t) == 0 && (t.c_cflag & CSIZE) == CS8 && !(t.c_cflag & (PARENB | CSTOPB));
}

struct Bridge {
  const char* what;
  const char* scheme;    // veska's side: "tcp" or "rfc2217"
  const char* accepter;  // ser2net's accepter: "" raw, "telnet(rfc2217)"; nullptr: socat instead
};

// A station whose two lines go through the bridge to the station's own
// pseudo-terminals; the bridge chooses its ports, and the station's lines
// are wired to them once it is up.
struct RemoteStation {
  explicit RemoteStation(const Bridge& b) : bridge(b) {}

  bool start_bridge() {
    const std::string com1 = st.pk232.path(), com2 = st.ts440.path();
    if (bridge.accepter == nullptr) {
      if (!socat[0].start(com1) || !socat[1].start(com2)) return false;
      ports[0] = socat[0].port();
      ports[1] = socat[1].port();
    } else {
      if (!ser2net)
        ser2net = std::make_unique<Ser2net>(
            std::vector<Ser2netPort>{{bridge.accepter, com1, "9600n81"}, {bridge.accepter, com2, "9600n81"}});
      if (!ser2net->start()) return false;
      ports[0] = ser2net->port(0);
      ports[1] = ser2net->port(1);
    }
    st.options().env["VESKA_COM1"] = line_name(bridge.scheme, ports[0]);
    st.options().env["VESKA_COM2"] = line_name(bridge.scheme, ports[1]);
    return true;
  }
  std::string log() const { return ser2net ? ser2net->log() : std::string(); }

  Bridge bridge;
  int ports[2] = {0, 0};
  Station st;
  std::unique_ptr<Ser2net> ser2net;
  Socat socat[2];
};

void PrintTo(const Bridge& b, std::ostream* os) { *os << b.what; }

bool installed(const Bridge& b) { return b.accepter == nullptr ? Socat::installed() : Ser2net::installed(); }

class RemoteLine : public ::testing::TestWithParam<Bridge> {
 protected:
  void SetUp() override {
    if (!installed(GetParam())) GTEST_SKIP() << GetParam().what << ": not installed";
  }
};

TEST_P(RemoteLine, StartUpTrafficArrivesByteForByte) {
  RemoteStation remote(GetParam());
  ASSERT_TRUE(remote.start_bridge()) << remote.log();
  Station& st = remote.st;
  st.start();
  st.term().send(" ");
  // Deadlines for a busy machine: the bytes cross ser2net or socat.
  ASSERT_TRUE(st.pk232.wait_for("BAUDOT\r", 20s)) << st.pk232.received() << remote.log();
  ASSERT_TRUE(st.ts440.wait_for("MD6;", 20s)) << st.ts440.received();
  st.pk232.settle(100ms);
  st.ts440.settle(100ms);
  EXPECT_EQ(without_digits(st.pk232.received()), kPk232StartUp);
  EXPECT_EQ(st.ts440.received(), kTs440StartUp);
  EXPECT_EQ(st.term().row_text(kBottomRow).find("down"), std::string::npos) << st.term().row_text(kBottomRow);
  if (std::string(GetParam().scheme) == "rfc2217") {
    // ser2net opened the devices at 9,600 baud; veska's settings went
    // through the COM-PORT-OPTION.
    EXPECT_EQ(speed_of(st.pk232.master_fd()), static_cast<speed_t>(B1200));
    EXPECT_EQ(speed_of(st.ts440.master_fd()), static_cast<speed_t>(B4800));
    EXPECT_TRUE(is_8n1(st.pk232.master_fd()));
    EXPECT_TRUE(is_8n1(st.ts440.master_fd()));
  }
  EXPECT_EQ(st.exit(), 0);
}

// A station that cannot be reached at start-up ends it as a missing device
// does, with the reason on standard error.
TEST(RemoteLineStartUp, AStationThatCannotBeReachedIsNamed) {
  for (const char* scheme : {"tcp", "rfc2217"}) {
    TempDir dir;
    dir.write("VESKA.MSG", station_file(dir));
    PtyDevice ts440;
    RefusingPort refusing;
    const int port = refusing.port();
    ProgramOptions p;
    p.argv = {VESKA_BINARY};
    p.cwd = dir.path();
    p.env = {{"VESKA_COM1", line_name(scheme, port)}, {"VESKA_COM2", ts440.path()}, {"VESKA_PRN", "/dev/null"}};
    RunResult r = run_program(p);
    EXPECT_EQ(r.status, 1) << scheme;
    EXPECT_EQ(r.out, "Error Opening COM1 (PK232).\n") << scheme;
    EXPECT_EQ(r.err, "veska: 127.0.0.1:" + std::to_string(port) + ": connection refused\nveska: COM1 is VESKA_COM1=" +
                         line_name(scheme, port) + "\nveska: to try VESKA without a radio: VESKA_COM1=sim:pk232\n")
        << scheme;
  }
}

class Ser2netLine : public RemoteLine {};

// The small computer in the shack restarts ser2net: the notice names both
// lines until they are back by themselves; what was typed meanwhile then
// goes out, and the settings are made again on the devices ser2net has
// opened afresh.
TEST_P(Ser2netLine, StoppedAndStartedAgain) {
  RemoteStation remote(GetParam());
  ASSERT_TRUE(remote.start_bridge()) << remote.log();
  Station& st = remote.st;
  st.start_ready();
  Terminal& t = st.term();
  t.send(keys::F(10));
  ASSERT_TRUE(st.pk232.wait_for("\x03X\r")) << st.pk232.received();
  st.pk232.settle(100ms);
  st.pk232.clear();

  remote.ser2net->stop();
  // Both reasons are cut to share the line; the ports' names stay whole.
  ASSERT_TRUE(t.wait_for_row(kBottomRow, "COM1 (PK232) down: 127.0.0.1:")) << t.screen_text();
  ASSERT_TRUE(t.wait_for_row(kBottomRow, "; COM2 (TS440) down: 127.0.0.1:")) << t.screen_text();
  EXPECT_EQ(t.row_text(kBottomRow).find("VESKA by QX0ZZ"), std::string::npos);

  const std::string typed = "BACK SOON";
  for (char ch : typed) t.send(std::string(1, ch));
  ASSERT_TRUE(t.wait_for_text(typed)) << t.screen_text();

  ASSERT_TRUE(remote.start_bridge()) << remote.log();
  ASSERT_TRUE(t.wait_for_row(kBottomRow, "VESKA by QX0ZZ", 20s)) << t.screen_text();
  ASSERT_TRUE(st.pk232.wait_for(typed)) << st.pk232.received();
  st.pk232.settle(100ms);
  EXPECT_EQ(st.pk232.received(), typed);
  if (std::string(GetParam().scheme) == "rfc2217") {
    EXPECT_EQ(speed_of(st.pk232.master_fd()), static_cast<speed_t>(B1200));
    EXPECT_EQ(speed_of(st.ts440.master_fd()), static_cast<speed_t>(B4800));
  }
  EXPECT_EQ(st.exit(), 0);
}

const Bridge kSocat{"socat", "tcp", nullptr};
const Bridge kSer2netRaw{"ser2net_tcp", "tcp", ""};
const Bridge kSer2netRfc2217{"ser2net_rfc2217", "rfc2217", "telnet(rfc2217)"};
std::string bridge_name(const ::testing::TestParamInfo<Bridge>& param) { return param.param.what; }

INSTANTIATE_TEST_SUITE_P(Bridges, RemoteLine, ::testing::Values(kSocat, kSer2netRaw, kSer2netRfc2217), bridge_name);
// socat serves one connection and ends; ser2net stays.
INSTANTIATE_TEST_SUITE_P(Bridges, Ser2netLine, ::testing::Values(kSer2netRaw, kSer2netRfc2217), bridge_name);

}  // namespace
