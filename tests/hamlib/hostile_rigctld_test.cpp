// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// A rigctld that misbehaves, as the operator meets it: the real veska in a
// terminal, its TS-440 line on hamlib:2 to a small server of the test's
// that stands in front of the real rigctld and passes its traffic on, until
// told to answer nothing, huge lines, errors, a PTT state no rig has, or a
// flood, or to ignore "q".
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/bridges.h"
#include "harness/hamlib.h"
#include "harness/terminal.h"

namespace {

using namespace harness;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kBottomRow = 25;

enum class Mode { kRelay, kSilent, kHugeLines, kErrors, kPtt4, kFlood, kIgnoreQuit };

// The hostile peer: one thread, one poll over its listening socket and each
// client with its connection to the real rigctld.
class RigctldProxy {
 public:
  RigctldProxy(int upstream, Mode mode) : upstream_(upstream), mode_(mode) {
    listener_ = listen_on_loopback(port_);
    thread_ = std::thread([this] { run(); });
  }
  ~RigctldProxy() {
    stop_ = true;
    thread_.join();
    for (Client& c : clients_) drop(c);
    ::close(listener_);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  void set_mode(Mode mode) { mode_ = mode; }
  // Lines of the client's that the mode answered or swallowed.
  int intercepted() const { return intercepted_; }

 private:
  struct Client {
    int fd = -1, up = -1;
    std::string line, out;
  };

  void run() {
    while (!stop_) {
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (Client& c : clients_) {
        fds.push_back({c.fd, static_cast<short>(POLLIN | (c.out.empty() && mode_ != Mode::kFlood ? 0 : POLLOUT)), 0});
        fds.push_back({c.up, POLLIN, 0});
      }
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      const size_t polled = clients_.size();
      for (size_t i = 0; i < polled; ++i) serve(clients_[i], fds[1 + 2 * i].revents, fds[2 + 2 * i].revents);
      std::erase_if(clients_, [](const Client& c) { return c.fd < 0; });
      if (fds[0].revents & POLLIN) accept_client();
    }
  }

  void accept_client() {
    Client c;
    c.fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    c.up = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(upstream_);
    if (c.fd < 0 || ::connect(c.up, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return drop(c);
    clients_.push_back(c);
  }

  static void drop(Client& c) {
    if (c.fd >= 0) ::close(c.fd);
    if (c.up >= 0) ::close(c.up);
    c.fd = c.up = -1;
  }

  void serve(Client& c, short client_events, short upstream_events) {
    char buf[65536];
    if (client_events & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = ::read(c.fd, buf, sizeof buf);
      if (n <= 0) return drop(c);
      for (ssize_t i = 0; i < n; ++i) {
        c.line += buf[i];
        if (buf[i] == '\n') {
          take_line(c, c.line);
          c.line.clear();
        }
      }
    }
    if (upstream_events & (POLLIN | POLLHUP)) {
      const ssize_t n = ::read(c.up, buf, sizeof buf);
      if (n <= 0) return drop(c);
      const Mode mode = mode_;
      if (mode != Mode::kSilent && mode != Mode::kHugeLines && mode != Mode::kErrors) c.out.append(buf, n);
    }
    if (mode_ == Mode::kFlood && c.out.size() < 65536)
      for (int i = 0; i < 1000; ++i) c.out += "145000000\n";
    if (!c.out.empty()) {
      const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) c.out.erase(0, static_cast<size_t>(n));
    }
  }

  // A command line from veska: passed on to rigctld, or answered here.
  void take_line(Client& c, const std::string& line) {
    const Mode mode = mode_;
    std::string answer;
    if (mode == Mode::kSilent || (mode == Mode::kIgnoreQuit && line == "q\n")) answer = "";
    else if (mode == Mode::kHugeLines && c.out.size() < (16u << 20)) answer = std::string(8u << 20, '8') + "\n";
    else if (mode == Mode::kErrors) answer = "RPRT -1\n";
    else if (mode == Mode::kPtt4 && line == "t\n") answer = "4\n";
    else return (void)::send(c.up, line.data(), line.size(), MSG_NOSIGNAL);
    ++intercepted_;
    c.out += answer;
  }

  int upstream_;
  std::atomic<Mode> mode_;
  int listener_ = -1;
  int port_ = 0;
  std::vector<Client> clients_;
  std::atomic<int> intercepted_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class HostileRigctld : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_hamlib_programs()) GTEST_SKIP() << "rigctl and rigctld (libhamlib-utils) are not installed";
    ASSERT_TRUE(rigctld.start());
  }
  // veska on the proxy, past its start-up and the rig's first report, its
  // timers at a fifth: the rig's ten seconds for an answer are two, and it
  // is polled five times a second.
  void start(Mode mode) {
    proxy = std::make_unique<RigctldProxy>(rigctld.port(), mode);
    StationOptions options;
    options.env["VESKA_COM2"] = "hamlib:2@" + proxy->address();
    options.env["VESKA_TIME_SCALE"] = "0.2";
    station = std::make_unique<Station>(options);
    station->start();
    term().send(" ");
    ASSERT_TRUE(term().wait_for_row(2, "145000.000 KHZ/FSK", 20s)) << term().screen_text();
    // The PK-232 answers, so that the bottom frame line is the rig's alone.
    station->pk232.write("cmd:");
    ASSERT_TRUE(term().wait_for_text("cmd:", 20s)) << term().screen_text();
  }
  Terminal& term() { return station->term(); }
  // Alt-F10 ends the program whatever the rig does: well before Hamlib's
  // own ten seconds for an answer.
  void exit_in_time() {
    const Clock::time_point asked = Clock::now();
    term().send(keys::AltF(10));
    EXPECT_EQ(term().wait_exit(8000ms), 0);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
    std::printf("Alt-F10 to the end of the program: %lld ms\n", static_cast<long long>(ms));
  }

  Rigctld rigctld;
  std::unique_ptr<RigctldProxy> proxy;
  std::unique_ptr<Station> station;
};

// A rigctld that takes the connection and answers nothing: start-up waits
// for it, says so after two seconds, and a SIGTERM ends it at once.
TEST_F(HostileRigctld, ASilentOneIsWaitedForSaidAndSigtermEndsTheWait) {
  RigctldProxy silent(rigctld.port(), Mode::kSilent);
  TempDir dir;
  dir.write("VESKA.MSG", station_file(dir));
  PtyDevice pk232;
  ProgramOptions p;
  p.argv = {VESKA_BINARY};
  p.cwd = dir.path();
  p.env = {{"VESKA_COM1", pk232.path()}, {"VESKA_COM2", "hamlib:2@" + silent.address()}, {"VESKA_PRN", "/dev/null"}};
  Terminal t(p);
  ASSERT_TRUE(t.wait_for_text("COM2: waiting for " + silent.address(), 20s)) << t.screen_text();
  t.signal(SIGTERM);
  EXPECT_EQ(t.wait_exit(8000ms), 128 + SIGTERM) << t.screen_text();
}

// Lines of 8 MB and RPRT errors: the line goes down with its notice after
// the rig's time-out (a fifth of it here), and no frequency the rig never
// had is shown.
TEST_F(HostileRigctld, HugeLinesAndErrorsAreALineDown) {
  for (Mode mode : {Mode::kHugeLines, Mode::kErrors}) {
    start(Mode::kRelay);
    proxy->set_mode(mode);
    EXPECT_TRUE(term().wait_for_row(kBottomRow, "COM2 (TS440) down: " + proxy->address(), 60s))
        << term().row_text(kBottomRow);
    EXPECT_EQ(term().text_at(3, 2, 18), "145000.000 KHZ/FSK") << term().row_text(2);
    EXPECT_EQ(term().output().find("85477"), std::string::npos) << "a frequency of the huge lines' digits";
    exit_in_time();
    station.reset();
  }
}

// get_ptt answered 4, a value ptt_t has no name for: refused, the PTT
// field as it was, the line up (and no undefined behaviour for UBSan).
TEST_F(HostileRigctld, APttStateOutOfRangeIsRefused) {
  start(Mode::kRelay);
  proxy->set_mode(Mode::kPtt4);
  for (Clock::time_point give_up = Clock::now() + 20s; proxy->intercepted() < 3 && Clock::now() < give_up;)
    term().pump_wait(100ms);
  ASSERT_GE(proxy->intercepted(), 3) << "three polls answered 4";
  term().settle();
  EXPECT_EQ(term().text_at(49, 2, 4), "RCVE");
  EXPECT_EQ(term().row_text(kBottomRow).find("down"), std::string::npos) << term().row_text(kBottomRow);
  exit_in_time();
}

// Alt-F10 while rigctld floods answers, and with one that ignores "q".
TEST_F(HostileRigctld, AltF10EndsTheProgramWhileItFloodsOrIgnoresQuit) {
  for (Mode mode : {Mode::kFlood, Mode::kIgnoreQuit}) {
    start(Mode::kRelay);
    proxy->set_mode(mode);
    term().settle(300ms);
    exit_in_time();
    station.reset();
  }
}

}  // namespace
