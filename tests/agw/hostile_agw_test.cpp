// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// An AGW server that misbehaves, as the operator meets it: the real veska
// in a terminal, its PK-232 line agw: to a small server of the test's that
// registers the call sign as Dire Wolf does and then sends what is no
// frame, a length of four gigabytes, a flood of text on a link, a frame a
// byte at a time or a station's connect; or that refuses the call sign,
// tells that the other station never answered, or is not there at all.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agw/frame.h"
#include "harness/bridges.h"
#include "harness/direwolf.h"
#include "harness/terminal.h"

namespace {

using namespace harness;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kBottomRow = 25;
constexpr const char* kOwnCall = "QX0TST";  // the harness's station file
constexpr const char* kOtherCall = "N0BBB";

enum class Mode { kQuiet, kRefuseCall, kGarbage, kHugeLength, kFlood, kDrip, kIncoming, kNoAnswer };

// The hostile server: one thread, one poll over its listening socket (on a
// port it chose and holds) and its clients.
class HostileAgw {
 public:
  explicit HostileAgw(Mode mode) : mode_(mode) {
    listener_ = listen_on_loopback(port_);
    thread_ = std::thread([this] { run(); });
  }
  ~HostileAgw() {
    stop_ = true;
    thread_.join();
    for (Client& c : clients_) ::close(c.fd);
    ::close(listener_);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // From now on, once the call sign is registered (or at once for a flood,
  // once a link is up).
  void attack() { attacking_ = true; }
  int connections() const { return connections_; }
  long long bytes_sent() const { return sent_; }
  // The kinds of frame veska has sent, in order.
  std::string kinds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return kinds_;
  }

 private:
  struct Client {
    int fd = -1;
    agw::Reader reader;
    std::string out;
    bool registered = false, linked = false, attacked = false;
    Clock::time_point next_drip{};
    size_t dripped = 0;
  };

  void run() {
    while (!stop_) {
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (Client& c : clients_) fds.push_back({c.fd, static_cast<short>(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
      ::poll(fds.data(), fds.size(), 10);
      for (size_t i = 0; i < clients_.size(); ++i) serve(clients_[i], fds[1 + i].revents);
      std::erase_if(clients_, [](const Client& c) { return c.fd < 0; });
      if (fds[0].revents & POLLIN) {
        Client c;
        c.fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c.fd >= 0) clients_.push_back(std::move(c)), ++connections_;
      }
    }
  }

  void serve(Client& c, short events) {
    if (events & (POLLIN | POLLHUP | POLLERR)) {
      char block[4096];
      const ssize_t n = ::read(c.fd, block, sizeof block);
      std::vector<agw::Frame> frames;
      if (n <= 0 || !c.reader.feed(std::string_view(block, static_cast<size_t>(n)), frames)) {
        ::close(c.fd);
        c.fd = -1;
        return;
      }
      for (const agw::Frame& frame : frames) answer(c, frame);
    }
    attack(c);
    if (!c.out.empty() && c.fd >= 0) {
      const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) c.out.erase(0, static_cast<size_t>(n)), sent_ += n;
    }
  }

  // As Dire Wolf answers.
  void answer(Client& c, const agw::Frame& frame) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      kinds_ += frame.kind;
    }
    agw::Frame reply{0, frame.kind, 0, frame.to, frame.from, ""};
    switch (frame.kind) {
      case 'X':
        reply = agw::Frame{0, 'X', 0, frame.from, "", mode_ == Mode::kRefuseCall ? std::string(1, '\0') : "\1"};
        c.registered = mode_ != Mode::kRefuseCall;
        break;
      case 'C':
        if (mode_ == Mode::kNoAnswer) {  // as Dire Wolf tells its retries used up
          reply.kind = 'd';
          reply.data = "*** DISCONNECTED RETRYOUT With " + frame.to + "\r";
          break;
        }
        reply.data = "*** CONNECTED With Station " + frame.to + "\r";
        c.linked = true;
        break;
      case 'd': reply.data = "*** DISCONNECTED From Station " + frame.to + "\r"; break;
      case 'Y': reply.data = std::string(4, '\0'); break;
      default: return;
    }
    c.out += agw::encode(reply);
  }

  void attack(Client& c) {
    if (!attacking_ || !c.registered || c.out.size() > 65536) return;
    switch (mode_) {
      case Mode::kGarbage: c.out += std::string(4096, '\x7F'); break;
      case Mode::kHugeLength:
        if (!c.attacked)
          c.out +=
              std::string("\0\0\0\0D\0\xF0\0", 8) + std::string(20, '\0') + "\xF0\xFF\xFF\xFF" + std::string(4, '\0');
        c.attacked = true;
        c.out += std::string(4096, 'x');
        break;
      case Mode::kFlood:
        for (int i = 0; c.linked && i < 100; ++i)
          c.out += agw::encode(agw::text(kOtherCall, kOwnCall, "FLOOD FLOOD \x1b]0;OWNED\x07 FLOOD FLOOD\r"));
        break;
      case Mode::kDrip: drip(c); break;
      case Mode::kIncoming:
        if (!c.attacked) c.out += agw::encode({0, 'C', 0, "N0ZZZ", kOwnCall, "*** CONNECTED To Station N0ZZZ\r"});
        c.attacked = true;
        break;
      default: break;
    }
  }

  // One frame, a byte every half second.
  void drip(Client& c) {
    static const std::string frame = agw::encode(agw::text(kOtherCall, kOwnCall, "DRIP\r"));
    if (Clock::now() < c.next_drip || c.dripped >= frame.size()) return;
    c.out += frame[c.dripped++];
    c.next_drip = Clock::now() + 500ms;
  }

  std::atomic<Mode> mode_;
  std::atomic<bool> attacking_{false};
  int listener_ = -1;
  int port_ = 0;
  std::vector<Client> clients_;
  std::atomic<int> connections_{0};
  std::atomic<long long> sent_{0};
  mutable std::mutex mutex_;
  std::string kinds_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

long resident_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

class HostileAgwTest : public ::testing::Test {
 protected:
  void start(Mode mode) {
    server = std::make_unique<HostileAgw>(mode);
    StationOptions options;
    options.env["VESKA_COM1"] = "agw:" + server->address();
    options.env["VESKA_TIME_SCALE"] = "0.1";
    // Under AddressSanitizer, freed blocks are held back (its quarantine),
    // which would read as growth.
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":quarantine_size_mb=0";
    station = std::make_unique<Station>(options);
    station->start();
    term().send(" ");
    ASSERT_TRUE(term().wait_for_row(2, "BAUDOT", 20s)) << term().screen_text();
  }
  Terminal& term() { return station->term(); }
  void wait_for(const std::function<bool()>& done, Duration timeout) {
    for (Clock::time_point give_up = Clock::now() + timeout; !done() && Clock::now() < give_up;) term().pump_wait(50ms);
  }
  // Alt-F10 ends the program whatever the server does; a contact F10
  // began is abandoned at the question.
  void exit_in_time(bool contact_begun = false) {
    term().send(keys::AltF(10));
    if (contact_begun) {
      ASSERT_TRUE(term().wait_for_text("END/ABORT QSO? ")) << term().screen_text();
      term().send("a");
    }
    EXPECT_EQ(term().wait_exit(8000ms), 0) << term().screen_text();
  }

  std::unique_ptr<HostileAgw> server;
  std::unique_ptr<Station> station;
};

// What is no AGW frame, and a frame of four gigabytes: the line goes down
// with the reason on the bottom frame line, the server is taken up again
// after a pause (not at once, over and over), and veska holds nothing of
// what it was sent.
TEST_F(HostileAgwTest, WhatIsNoFrameIsALineDownTriedAgainAfterAPause) {
  struct Case {
    Mode mode;
    const char* reason;
  } cases[] = {{Mode::kGarbage, "sends what is no AGW frame"},
               {Mode::kHugeLength, "sends a frame of 4294967280 bytes"}};
  for (const Case& c : cases) {
    ASSERT_NO_FATAL_FAILURE(start(c.mode));
    const long before_kb = resident_kb(term().pid());
    server->attack();
    EXPECT_TRUE(term().wait_for_row(kBottomRow, "COM1 (PK232) down: " + server->address() + ": " + c.reason, 20s))
        << term().row_text(kBottomRow);
    wait_for([&] { return server->connections() >= 3; }, 20s);
    EXPECT_GE(server->connections(), 3) << "taken up again";
    EXPECT_LE(server->connections(), 4) << "after pauses of one and two seconds";
    const long after_kb = resident_kb(term().pid());
    std::printf("%s: resident memory %ld kB before, %ld kB after %lld bytes\n", c.reason, before_kb, after_kb,
                server->bytes_sent());
    EXPECT_LT(after_kb - before_kb, 16 * 1024);
    exit_in_time();
    station.reset();
  }
}

// Dire Wolf not there, or refusing the station's call sign: start-up ends
// as it does for a missing device, with the reason and, for a server not
// there, how to start Dire Wolf.
TEST(AgwStartUp, ADireWolfNotThereOrRefusingTheCallEndsStartUp) {
  // A port held bound and not listening refuses connections.
  const int held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = loopback(0);
  socklen_t length = sizeof a;
  ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::getsockname(held, reinterpret_cast<sockaddr*>(&a), &length);
  const std::string refusing_port = std::to_string(ntohs(a.sin_port));
  HostileAgw refusing_call(Mode::kRefuseCall);
  struct Case {
    std::string line;
    std::string reason;
  } cases[] = {
      {"agw:127.0.0.1:" + refusing_port,
       "veska: 127.0.0.1:" + refusing_port +
           ": connection refused; start Dire Wolf with its AGW server there (AGWPORT " + refusing_port +
           " in direwolf.conf, then: direwolf -c direwolf.conf)\n"},
      {"agw:" + refusing_call.address(),
       "veska: " + refusing_call.address() + ": Dire Wolf refused the call sign QX0TST\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("VESKA.MSG", station_file(dir));
    PtyDevice ts440;
    ProgramOptions options;
    options.argv = {VESKA_BINARY};
    options.cwd = dir.path();
    options.env = {{"VESKA_COM1", c.line}, {"VESKA_COM2", ts440.path()}, {"VESKA_PRN", dir.file("PRN.TXT")}};
    const RunResult run = run_program(options, 30s);
    EXPECT_EQ(run.status, 1) << c.line;
    EXPECT_EQ(run.out, "Error Opening COM1 (PK232).\n") << c.line;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), c.reason) << run.err;
  }
  ::close(held);
}

void connect_to_other_station(Terminal& t) {
  std::string why;
  ASSERT_TRUE(ask_for_packet_link(t, kOtherCall, why)) << why;
  ASSERT_TRUE(t.wait_for_text(std::string("*** CONNECTED to ") + kOtherCall, 20s)) << t.screen_text();
}

// A call that is no AX.25 address is refused in words with nothing sent; a
// station that never answers is the PK-232's "retry count exceeded".
TEST_F(HostileAgwTest, ALinkThatCannotBeMadeIsSaidSo) {
  struct Case {
    Mode mode;
    std::string call;
    std::string bottom;  // on the bottom frame line, or ""
    std::string text_in;
    bool asked;  // whether a connect went to the server
  } cases[] = {
      {Mode::kQuiet, "N0BBB/P", "N0BBB/P is no AX.25 call sign", "*** DISCONNECTED", false},
      {Mode::kNoAnswer, "N0BBB", "", "*** retry count exceeded", true},
  };
  for (const Case& c : cases) {
    ASSERT_NO_FATAL_FAILURE(start(c.mode));
    std::string why;
    ASSERT_TRUE(ask_for_packet_link(term(), c.call, why)) << why;
    EXPECT_TRUE(term().wait_for_text(c.text_in, 20s)) << term().screen_text();
    if (!c.bottom.empty()) {
      EXPECT_TRUE(term().wait_for_row(kBottomRow, c.bottom)) << term().row_text(kBottomRow);
    }
    EXPECT_EQ(server->kinds().find('C') != std::string::npos, c.asked) << server->kinds();
    exit_in_time(true);
    station.reset();
  }
}

// A link's text without end, with a control sequence in it: veska shows
// the text as fast as it can and reads no more from the server than that
// (the rest waits in the server), stays in bounded memory, lets no control
// through to the terminal, and F8 and Alt-F10 still act at once.
TEST_F(HostileAgwTest, AFloodOfTextIsReadNoFasterThanItIsShown) {
  ASSERT_NO_FATAL_FAILURE(start(Mode::kFlood));
  connect_to_other_station(term());
  server->attack();
  const long before_kb = resident_kb(term().pid());
  ASSERT_TRUE(term().wait_for_text("FLOOD FLOOD", 20s)) << term().screen_text();
  const Clock::time_point flooded = Clock::now() + 1500ms;
  wait_for([&] { return Clock::now() >= flooded; }, 5s);
  const long after_kb = resident_kb(term().pid());
  std::printf("flood: %lld bytes sent, resident memory %ld kB before, %ld kB after\n", server->bytes_sent(), before_kb,
              after_kb);
  EXPECT_LT(after_kb - before_kb, 16 * 1024);
  EXPECT_EQ(term().output().find("\x1b]0;OWNED"), std::string::npos) << "a control sequence from the air";
  term().send(keys::F(8));
  wait_for([&] { return server->kinds().find('d') != std::string::npos; }, 10s);
  EXPECT_NE(server->kinds().find('d'), std::string::npos) << server->kinds();
  // Held back, the frame under way is no slow one: the connection stayed.
  const std::string kinds = server->kinds();
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 'X'), 1) << kinds;
  exit_in_time(true);
}

// A frame that comes a byte every half second: the connection is given up
// once the frame has taken ten seconds (one here, at VESKA_TIME_SCALE 0.1),
// with the reason, and taken up again.
TEST_F(HostileAgwTest, AFrameThatDripsInIsALineDown) {
  ASSERT_NO_FATAL_FAILURE(start(Mode::kDrip));
  server->attack();
  EXPECT_TRUE(
      term().wait_for_row(kBottomRow, "COM1 (PK232) down: " + server->address() + ": sends a frame too slowly", 20s))
      << term().row_text(kBottomRow);
  wait_for([&] { return server->connections() >= 2; }, 10s);
  EXPECT_GE(server->connections(), 2) << "taken up again";
  exit_in_time();
}

// A station connecting to ours: it is disconnected, and the operator is
// told so on the bottom frame line.
TEST_F(HostileAgwTest, AStationThatConnectsToOursIsDisconnectedAndTold) {
  ASSERT_NO_FATAL_FAILURE(start(Mode::kIncoming));
  server->attack();
  EXPECT_TRUE(term().wait_for_row(kBottomRow, "N0ZZZ connected and was disconnected", 20s))
      << term().row_text(kBottomRow);
  wait_for([&] { return server->kinds().find('d') != std::string::npos; }, 10s);
  EXPECT_NE(server->kinds().find('d'), std::string::npos) << server->kinds();
  exit_in_time();
}

}  // namespace
