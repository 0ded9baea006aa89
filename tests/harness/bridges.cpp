// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "harness/bridges.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <thread>

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// Whether something listens on the port: binding it fails then. Unlike a
// connection, this leaves the server and the device behind it alone.
bool listening(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(port);
  const bool taken = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == EADDRINUSE;
  ::close(fd);
  return taken;
}

bool wait_listening(int port) {
  for (auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until;) {
    if (listening(port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

int free_tcp_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

Ser2net::Ser2net(std::vector<Ser2netPort> ports) : ports_(std::move(ports)) {
  for (Ser2netPort& p : ports_)
    if (p.port == 0) p.port = free_tcp_port();
  std::ostringstream yaml;
  yaml << "%YAML 1.1\n---\n";
  for (size_t i = 0; i < ports_.size(); ++i) {
    const Ser2netPort& p = ports_[i];
    yaml << "connection: &line" << i << "\n"
         << "  accepter: " << (p.accepter.empty() ? "" : p.accepter + ",") << "tcp,127.0.0.1," << p.port << "\n"
         << "  connector: serialdev," << p.device << "," << p.settings << ",local\n"
         << "  options:\n    kickolduser: true\n";
  }
  dir_.write("ser2net.yaml", yaml.str());
}

bool Ser2net::installed() { return !find_program("ser2net").empty(); }

bool Ser2net::start() {
  // In the foreground (-n), its debugging output (-d) in a file, no UUCP
  // lock files (-u).
  const std::string command = "exec " + find_program("ser2net") + " -n -d -u -c " + dir_.file("ser2net.yaml") +
                              " >>" + dir_.file("ser2net.log") + " 2>&1";
  if (!process_.start({"/bin/sh", "-c", command})) return false;
  for (const Ser2netPort& p : ports_)
    if (!wait_listening(p.port)) return false;
  return true;
}

std::string Ser2net::log() const { return dir_.exists("ser2net.log") ? dir_.read("ser2net.log") : ""; }

bool Socat::installed() { return !find_program("socat").empty(); }

bool Socat::start(const std::string& device, int port) {
  port_ = port != 0 ? port : free_tcp_port();
  if (!process_.start({find_program("socat"), "TCP-LISTEN:" + std::to_string(port_) + ",bind=127.0.0.1,reuseaddr",
                       "FILE:" + device + ",raw,echo=0"}))
    return false;
  return wait_listening(port_);
}

}  // namespace harness
