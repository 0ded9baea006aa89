// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Lines over the network, as the operator of a remote station meets them:
// the real veska in a terminal, its COM ports on "tcp:" and "rfc2217:"
// lines to a real ser2net (or socat) on the loopback address, with the
// test's pseudo-terminals or veska-sim behind it.
#include <gtest/gtest.h>
#include <termios.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "harness/bridges.h"
#include "harness/terminal.h"

namespace {

using namespace harness;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kBottomRow = 25;

// What start-up sends, the clock's digits aside.
const char kPk232StartUp[] =
    "\x03"
    "ECHO OFF\rUSOS ON\rEAS ON\rDAYTIME ##########\rAMTOR\rBAUDOT\r";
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
  const char* scheme;  // veska's side: "tcp" or "rfc2217"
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
// does, with the reason on standard error: a numeric address that refuses,
// and a name that has no address (one with an empty label, which the
// resolver refuses by itself: no name server is asked). A name is looked up
// off the program's thread, and its failure is told in the same words.
TEST(RemoteLineStartUp, AStationThatCannotBeReachedIsNamed) {
  RefusingPort refusing;
  const std::string port = std::to_string(refusing.port());
  const struct {
    std::string line;  // VESKA_COM1
    std::string told;  // the first line on standard error
  } cases[] = {
      {"tcp:127.0.0.1:" + port, "127.0.0.1:" + port + ": connection refused"},
      {"rfc2217:127.0.0.1:" + port, "127.0.0.1:" + port + ": connection refused"},
      {"tcp:no..such:" + port, "no..such:" + port + ": Name or service not known"},
      {"rfc2217:no..such:" + port, "no..such:" + port + ": Name or service not known"},
      {"fldigi:no..such", "no..such:7362: Name or service not known"},
      {"agw:no..such:8000", "no..such:8000: Name or service not known"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("VESKA.MSG", station_file(dir));
    PtyDevice ts440;
    ProgramOptions p;
    p.argv = {VESKA_BINARY};
    p.cwd = dir.path();
    p.env = {{"VESKA_COM1", c.line}, {"VESKA_COM2", ts440.path()}, {"VESKA_PRN", "/dev/null"}};
    RunResult r = run_program(p);
    EXPECT_EQ(r.status, 1) << c.line;
    EXPECT_EQ(r.out, "Error Opening COM1 (PK232).\n") << c.line;
    EXPECT_EQ(r.err, "veska: " + c.told + "\nveska: COM1 is VESKA_COM1=" + c.line +
                         "\nveska: to try VESKA without a radio: VESKA_COM1=sim:pk232\n")
        << c.line;
  }
}

// A name server that never answers, in a network of the program's own (a
// user and network namespace whose /etc/resolv.conf names it): the name is
// looked up while the start-up goes on, so the wait is told after its
// patience, and the lookup's failure after the resolver's timeout, in its
// words. A lookup that held the program would tell nothing until the end.
TEST(RemoteLineStartUp, ANameServerThatNeverAnswersHoldsNothing) {
  TempDir dir;
  dir.write("VESKA.MSG", station_file(dir));
  dir.write("resolv.conf", "nameserver 127.0.0.1\noptions timeout:2 attempts:1\n");
  dir.write("network.sh",
            "ip link set lo up && mount --bind \"$2\" /etc/resolv.conf || exit 99\n"
            "socat -u UDP4-RECV:53,bind=127.0.0.1 OPEN:/dev/null </dev/null >/dev/null 2>&1 &\n"
            "server=$!\n"
            "n=0; until ss -Hlun | grep -q '127.0.0.1:53 '; do\n"  // listening before the lookup
            "  n=$((n + 1)); [ $n -lt 500 ] || exit 98; sleep 0.01\n"
            "done\n"
            "\"$1\"\n"
            "status=$?\n"
            "kill $server\n"
            "exit $status\n");
  ProgramOptions probe;
  probe.argv = {"unshare", "-rnm", "true"};
  if (run_program(probe).status != 0) GTEST_SKIP() << "no user and network namespace to be had here";
  PtyDevice ts440;
  ProgramOptions p;
  p.argv = {"unshare", "-rnm", "sh", dir.file("network.sh"), VESKA_BINARY, dir.file("resolv.conf")};
  p.cwd = dir.path();
  p.env = {{"VESKA_COM1", "tcp:slow.example:4000"},
           {"VESKA_COM2", ts440.path()},
           {"VESKA_PRN", "/dev/null"},
           {"VESKA_TIME_SCALE", "0.1"}};  // the patience for a line: 0.2 s
  RunResult r = run_program(p);
  ASSERT_LT(r.status, 98) << "the network could not be made: " << r.err;
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error Opening COM1 (PK232).\n");
  const std::string waiting = "veska: COM1: waiting for slow.example:4000\n";
  EXPECT_EQ(r.err.substr(0, waiting.size()), waiting) << r.err;
  EXPECT_NE(r.err.find("\nveska: slow.example:4000: "), std::string::npos) << r.err;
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
  // The pauses between tries at a fifth: from 0.2 s, growing to 6 s.
  st.options().env["VESKA_TIME_SCALE"] = "0.2";
  st.start_ready();
  Terminal& t = st.term();
  // The PK-232 answers, so that the bottom frame line is the lines' alone.
  st.pk232.write("cmd:");
  ASSERT_TRUE(t.wait_for_text("cmd:", 20s)) << t.screen_text();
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
  // The line tries again after pauses that grow to 30 s (6 s here) while
  // ser2net is away (and while a fresh ser2net closes what it has just
  // accepted, as it may on a busy machine): the restart may find it in a
  // long one. The notice goes as the line is back, with nothing received
  // on either line, not at the clock's next minute.
  ASSERT_TRUE(t.wait_for_row(kBottomRow, "VESKA by QX0ZZ", 15s)) << t.screen_text();
  ASSERT_TRUE(st.pk232.wait_for(typed)) << st.pk232.received();
  st.pk232.settle(100ms);
  EXPECT_EQ(st.pk232.received(), typed);
  if (std::string(GetParam().scheme) == "rfc2217") {
    EXPECT_EQ(speed_of(st.pk232.master_fd()), static_cast<speed_t>(B1200));
    EXPECT_EQ(speed_of(st.ts440.master_fd()), static_cast<speed_t>(B4800));
  }
  EXPECT_EQ(st.exit(), 0);
}

// The wrong scheme for the server: a Telnet accepter reached as tcp:, a
// raw one reached as rfc2217:. The line works, the notice says once what
// to change, and no Telnet command reaches TEXT IN.
TEST(RemoteLineScheme, AServerOfTheOtherKindIsToldOnce) {
  if (!Ser2net::installed()) GTEST_SKIP() << "ser2net is not installed";
  struct Case {
    const char* scheme;
    const char* accepter;
    const char* notice;
  };
  const Case cases[] = {
      {"tcp", "telnet", "COM1: the server speaks Telnet; use rfc2217:"},
      {"rfc2217", "", "COM1: the server ignores RFC 2217; speeds not set"},
  };
  for (const Case& c : cases) {
    // The three seconds RFC 2217's answer is waited for, and the notice's
    // three, are about one.
    StationOptions options;
    options.env["VESKA_TIME_SCALE"] = "0.3";
    Station st(options);
    Ser2net ser2net({{c.accepter, st.pk232.path(), "9600n81"}});
    ASSERT_TRUE(ser2net.start()) << ser2net.log();
    st.options().env["VESKA_COM1"] = line_name(c.scheme, ser2net.port(0));
    st.start();
    Terminal& t = st.term();
    t.send(" ");
    ASSERT_TRUE(st.pk232.wait_for("BAUDOT\r", 20s)) << st.pk232.received();
    // The PK-232 answers at once, so that the bottom frame line has room.
    st.pk232.write("cmd:\r\n");
    ASSERT_TRUE(t.wait_for_row(kBottomRow, c.notice, 20s)) << c.scheme << "\n" << t.screen_text();
    st.pk232.write("HELLO FROM THE SHACK\r");
    ASSERT_TRUE(t.wait_for_text("HELLO FROM THE SHACK", 20s)) << t.screen_text();
    for (int row = 4; row <= 18; ++row) {
      const std::string text = t.row_text(row);
      if (text.find("HELLO") != std::string::npos) {
        EXPECT_EQ(text.find("HELLO"), 3u) << "nothing before it: " << text;
      }
    }
    ASSERT_TRUE(t.wait_for_row(kBottomRow, "VESKA by QX0ZZ", 20s)) << "a moment's notice: " << t.row_text(kBottomRow);
    if (std::string(c.scheme) == "tcp") {
      EXPECT_EQ(without_digits(st.pk232.received()), kPk232StartUp) << "the data as it was typed";
    }
    EXPECT_EQ(st.exit(), 0);
  }
}

// An RFC 2217 server that sends IAC DO without end and reads nothing: what
// veska owes it is capped, the line goes down as a lost one and is taken
// up again, and veska's memory stays flat.
TEST(RemoteLineScheme, ATelnetFloodThatReadsNothingIsALostLine) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
  const int port = ntohs(a.sin_port);
  std::atomic<bool> stop{false};
  std::atomic<int> connections{0};
  std::thread flood([&] {
    std::string dos;
    for (int i = 0; i < 4096; ++i) dos += std::string{'\xFF', '\xFD', static_cast<char>(0x80 + i % 64)};
    std::vector<int> peers;
    while (!stop) {
      pollfd p{listener, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0) {
        peers.push_back(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        ++connections;
      }
      bool sent = false;
      for (int peer : peers) sent = ::send(peer, dos.data(), dos.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0 || sent;
      if (!sent) std::this_thread::sleep_for(1ms);
    }
    for (int peer : peers) ::close(peer);
  });
  Station st;
  st.options().env["VESKA_COM1"] = line_name("rfc2217", port);
  st.start();
  Terminal& t = st.term();
  t.send(" ");
  const std::string down = "COM1 (PK232) down: 127.0.0.1:" + std::to_string(port) + ": the server reads nothing";
  EXPECT_TRUE(t.wait_for_row(kBottomRow, down, 30s)) << t.row_text(kBottomRow);
  for (Clock::time_point give_up = Clock::now() + 30s; connections < 2 && Clock::now() < give_up;) t.pump_wait(100ms);
  EXPECT_GE(connections, 2) << "taken up again";
  std::ifstream status("/proc/" + std::to_string(t.pid()) + "/status");
  long rss_kb = 0;
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) rss_kb = std::stol(line.substr(6));
  std::printf("resident memory after the flood: %ld kB\n", rss_kb);
  EXPECT_LT(rss_kb, 64 * 1024) << "a few hundred kB owed to the server at most";
  stop = true;
  flood.join();
  ::close(listener);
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
