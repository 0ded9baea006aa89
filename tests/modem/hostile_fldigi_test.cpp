// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// A hostile XML-RPC server where fldigi should be: it answers as fldigi
// until the test turns it, then with malformed, endless, slow, huge, wrongly
// typed or refused answers. VESKA tells it once, keeps its memory within
// bounds and never lets it hold the station.
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/bridges.h"
#include "harness/operating_fixture.h"
#include "harness/xmlrpc_server.h"

namespace operating {
namespace {

enum class Hostility { kMalformed, kEndlessHead, kSlowDrip, kHugeBody, kWrongTypes, kFaults, kEscapingStatus };

using harness::http_answer;
using harness::send_all;
using harness::xmlrpc_value_answer;

// The server, on a thread of the test: one connection at a time, each
// call answered as fldigi would until hostile is set, then as `hostility`
// says.
class HostileServer {
 public:
  explicit HostileServer(Hostility hostility) : hostility_(hostility) {}
  int port() const { return server_.port(); }
  void turn() { hostile_ = true; }

 private:
  bool answer(int fd, const std::string& call) {
    const bool name = call.find("fldigi.name_version") != std::string::npos;
    const bool rx = call.find("rx.get_data") != std::string::npos;
    if (!hostile_) {
      if (name) return send_all(fd, xmlrpc_value_answer("fldigi 4.1.23"));
      if (rx) return send_all(fd, xmlrpc_value_answer("<base64></base64>"));
      return send_all(fd, xmlrpc_value_answer("<string>RTTY</string>"));
    }
    switch (hostility_) {
      case Hostility::kMalformed: return send_all(fd, http_answer("<methodResponse><params><param><value>&bogus;</"));
      case Hostility::kEndlessHead: {
        std::string line = "X-Filler: " + std::string(1000, 'x') + "\r\n";
        if (!send_all(fd, "HTTP/1.1 200 OK\r\n")) return false;
        while (!stopping() && send_all(fd, line)) {
        }
        return false;
      }
      case Hostility::kSlowDrip: {
        const std::string whole = xmlrpc_value_answer("fldigi 4.1.23");
        for (char c : whole) {
          if (stopping() || !send_all(fd, std::string(1, c))) return false;
          std::this_thread::sleep_for(300ms);
        }
        return true;
      }
      case Hostility::kHugeBody: {
        const size_t size = 100u << 20;
        if (!send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(size) +
                              "\r\n\r\n<?xml version=\"1.0\"?><methodResponse><params><param><value><base64>"))
          return false;
        const std::string chunk(1 << 16, 'Q');
        for (size_t sent = 0; sent < size && !stopping(); sent += chunk.size())
          if (!send_all(fd, chunk)) return false;
        return false;
      }
      case Hostility::kWrongTypes:
        return send_all(fd, xmlrpc_value_answer(rx ? "<i4>42</i4>" : "<array><data/></array>"));
      case Hostility::kFaults:
        return send_all(fd, http_answer("<?xml version=\"1.0\"?><methodResponse><fault><value><struct>"
                                        "<member><name>faultCode</name><value><i4>-1</i4></value></member>"
                                        "<member><name>faultString</name><value>no such method</value></member>"
                                        "</struct></value></fault></methodResponse>"));
      case Hostility::kEscapingStatus:
        // A status line that would retitle the window and clear the screen.
        return send_all(fd,
                        "HTTP/1.1 500 \x1b]0;PWNED\x07\x1b[2J\x9b"
                        "6n\r\nContent-Length: 0\r\n\r\n");
    }
    return false;
  }

  bool stopping() const { return server_.stopping(); }

  Hostility hostility_;
  std::atomic<bool> hostile_{false};
  // Last, so that its thread starts after the rest and ends before it.
  harness::XmlRpcServer server_{[this](int fd, const std::string& call) { return answer(fd, call); }};
};

// A field of /proc/PID/status in kilobytes ("VmRSS", "VmHWM").
long status_kb(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

struct Case {
  const char* name;
  Hostility hostility;
  const char* told;  // on the bottom frame line
};

class HostileFldigi : public OperatingTest, public ::testing::WithParamInterface<Case> {};

TEST_P(HostileFldigi, IsToldOnceBoundedAndNeverHoldsTheStation) {
  HostileServer server(GetParam().hostility);
  harness::StationOptions options;
  options.env["VESKA_COM1"] = "fldigi:127.0.0.1:" + std::to_string(server.port());
  options.env["VESKA_TIME_SCALE"] = "0.1";  // the slow one is given up on after half a second
  station = std::make_unique<harness::Station>(options);
  station->start();
  press(" ");
  ASSERT_TRUE(term().wait_for_row(2, "BAUDOT")) << term().screen_text();
  settle();
  const long before = status_kb(term().pid(), "VmRSS");

  server.turn();
  EXPECT_TRUE(term().wait_for_row(25, GetParam().told, 10s)) << term().row_text(25);
  // The keys still work while it goes on: the mode menu opens and closes.
  choose_mode('6');
  EXPECT_TRUE(term().wait_for_row(2, "ASCII")) << term().screen_text();
  settle();
  EXPECT_LT(status_kb(term().pid(), "VmHWM") - before, 16 * 1024) << "kB more than before";
  EXPECT_EQ(station->exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, HostileFldigi,
    ::testing::Values(Case{"Malformed", Hostility::kMalformed, "COM1 (PK232) down: fldigi at 127.0.0.1:"},
                      Case{"EndlessHead", Hostility::kEndlessHead, "an endless HTTP head"},
                      Case{"SlowDrip", Hostility::kSlowDrip, "no answer in time"},
                      Case{"HugeBody", Hostility::kHugeBody, "a 104857600-byte answer"},
                      Case{"WrongTypes", Hostility::kWrongTypes, "COM1: fldigi answers rx.get_data with a number"},
                      Case{"Faults", Hostility::kFaults, "COM1: fldigi refused rx.get_data: no such method"}),
    [](const ::testing::TestParamInfo<Case>& param_info) { return std::string(param_info.param.name); });

// The server's words reach standard error, the operator's terminal, at
// start-up: never as control sequences.
TEST(HostileFldigiStartUp, ItsStatusLineReachesTheTerminalAsTextOnly) {
  HostileServer server(Hostility::kEscapingStatus);
  server.turn();
  harness::TempDir dir;
  dir.write("VESKA.MSG", harness::station_file(dir));
  harness::PtyDevice ts440;
  harness::ProgramOptions p;
  p.argv = {VESKA_BINARY};
  p.cwd = dir.path();
  p.env = {{"VESKA_COM1", "fldigi:127.0.0.1:" + std::to_string(server.port())},
           {"VESKA_COM2", ts440.path()},
           {"VESKA_PRN", "/dev/null"}};
  const harness::RunResult r = harness::run_program(p);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error Opening COM1 (PK232).\n");
  EXPECT_NE(r.err.find(": HTTP 500 ?]0;PWNED??[2J?6n"), std::string::npos) << r.err;
  for (char c : r.err)
    EXPECT_TRUE(c == '\n' || (c >= ' ' && c <= '~')) << "byte " << static_cast<int>(static_cast<unsigned char>(c));
}

}  // namespace
}  // namespace operating
