// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The network line on its own, against a listening socket of the test's:
// a lost connection, the pauses between tries, and a Telnet server that
// never answers.
#include "lines/socket_line.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using host::Clock;
using lines::SocketLine;

// A listening socket on a free port of the loopback address.
struct Listener {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int port = 0;
  Listener() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(fd, 4), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    port = ntohs(a.sin_port);
  }
  ~Listener() { close(); }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int accept() { return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }
  std::string address() const { return "127.0.0.1:" + std::to_string(port); }
};

// One round of the host's poll for the line alone.
void poll_once(SocketLine& line, int timeout_ms = 1000) {
  pollfd p{line.poll_fd(), line.poll_events(), 0};
  if (p.fd < 0 || p.events == 0) return;
  if (::poll(&p, 1, timeout_ms) > 0) line.on_ready(p.revents);
}

double seconds_until(Clock::time_point when) { return std::chrono::duration<double>(when - Clock::now()).count(); }

// Opens the line and polls it until the connection is made or has failed.
bool open_line(SocketLine& line, std::string& error) {
  if (!line.open(error)) return false;
  for (int i = 0; i < 100 && !line.waiting_for().empty(); ++i) poll_once(line);
  if (line.line_up()) return true;
  error = line.fault();
  return false;
}

TEST(SocketLine, ALostConnectionIsTriedAgainAfterPausesGrowingToThirtySeconds) {
  Listener server;
  SocketLine line(server.address(), false);
  std::string error;
  ASSERT_TRUE(open_line(line, error)) << error;
  EXPECT_TRUE(line.line_up());
  const int peer = server.accept();
  ASSERT_GE(peer, 0);
  server.close();
  ::close(peer);
  for (int i = 0; i < 20 && line.line_up(); ++i) poll_once(line);
  ASSERT_FALSE(line.line_up());
  EXPECT_FALSE(line.can_write());
  EXPECT_EQ(line.fault(), server.address() + ": connection closed");
  EXPECT_EQ(line.modem_inputs(), 0);

  // Nothing listens now: every try is refused, and the pause doubles.
  for (double pause : {1.0, 2.0, 4.0, 8.0, 16.0, 30.0, 30.0}) {
    const double left = seconds_until(line.deadline());
    EXPECT_GT(left, pause - 0.5) << pause;
    EXPECT_LE(left, pause) << pause;
    line.on_deadline(line.deadline());
    for (int i = 0; i < 20 && line.poll_events() != 0; ++i) poll_once(line);  // the refusal
    EXPECT_EQ(line.fault(), server.address() + ": connection refused");
  }
}

TEST(SocketLine, AStationThatCannotBeReachedIsAnErrorAtStartUp) {
  Listener server;
  const std::string address = server.address();
  server.close();
  SocketLine line(address, true);
  std::string error;
  EXPECT_FALSE(open_line(line, error));
  EXPECT_EQ(error, address + ": connection refused");
  EXPECT_EQ(SocketLine("nocolon", false).open(error), false);
  EXPECT_EQ(error, "nocolon: not HOST:PORT");
}

// A name is looked up without holding the program: the line is opening at
// once, and one that has no address (an empty label, refused without asking
// a name server) is down with the resolver's words.
TEST(SocketLine, ANameIsLookedUpWhileTheLineIsOpening) {
  SocketLine line("no..such:1", false);
  std::string error;
  ASSERT_TRUE(line.open(error)) << error;
  EXPECT_EQ(line.waiting_for(), "no..such:1");
  EXPECT_GE(line.poll_fd(), 0);
  for (int i = 0; i < 50 && !line.waiting_for().empty(); ++i) poll_once(line, 100);
  EXPECT_FALSE(line.line_up());
  EXPECT_EQ(line.fault(), "no..such:1: Name or service not known");
}

// A Telnet server that never takes up the COM-PORT-OPTION: the data waits
// a few seconds for it, then goes unchanged but for IAC doubled.
TEST(SocketLine, DataGoesToASilentTelnetServerOnceTheWaitIsOver) {
  Listener server;
  SocketLine line(server.address(), true);
  std::string error;
  ASSERT_TRUE(open_line(line, error)) << error;
  const int peer = server.accept();
  ASSERT_GE(peer, 0);
  line.configure(lines::LineSettings{});
  line.write_byte('A');
  line.write_byte(0xFF);
  poll_once(line);  // the client's offers
  ASSERT_NE(line.deadline(), Clock::time_point::max()) << "it waits for the server";
  line.on_deadline(line.deadline());
  for (int i = 0; i < 5; ++i) poll_once(line, 100);
  std::string got(64, '\0');
  const ssize_t n = ::recv(peer, got.data(), got.size(), MSG_DONTWAIT);
  ASSERT_GT(n, 0);
  got.resize(static_cast<size_t>(n));
  EXPECT_EQ(got, std::string("\xFF\xFB\x2C\xFF\xFB\x00\xFF\xFD\x00"
                             "A\xFF\xFF",
                             12));
  ::close(peer);
}

}  // namespace
