// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "harness/bridges.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

// The port is in host byte order; 0 leaves the choice to the kernel at bind().
sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// Binds port 0 and asks getsockname() which port the kernel picked. On success the caller owns the
// descriptor; on failure the result is -1 and `port` is left as it was.
int listen_on_loopback(int& port, int backlog) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Bound but never put into listen(): connections to the port are refused, while the open
// descriptor keeps the kernel from giving the number to another socket.
RefusingPort::RefusingPort() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() {
  if (fd_ >= 0) ::close(fd_);
}

Ser2net::Ser2net(std::vector<Ser2netPort> ports) {
  for (Ser2netPort& p : ports) {
    Served served;
    // Assigns the Ser2netPort base alone, so the members Served adds keep their initial values.
    static_cast<Ser2netPort&>(served) = std::move(p);
    ports_.push_back(std::move(served));
  }
}

bool Ser2net::installed() { return !find_program("ser2net").empty(); }

// Port i's own ser2net, on its port or the first time on port 0.
bool Ser2net::start(size_t i) {
  Served& p = ports_[i];
  const std::string name = "line" + std::to_string(i);
  std::ostringstream yaml;
  yaml << "%YAML 1.1\n---\n"
       << "connection: &" << name << "\n"
       << "  accepter: " << (p.accepter.empty() ? "" : p.accepter + ",") << "tcp,127.0.0.1," << p.port << "\n"
       << "  connector: serialdev," << p.device << "," << p.settings << ",local\n"
       << "  options:\n    kickolduser: true\n";
  // Written anew at each start, because p.port changes from 0 to the real number after the first.
  dir_.write(name + ".yaml", yaml.str());
  // In the foreground (-n), its debugging output (-d) in a file, no UUCP
  // lock files (-u).
  const std::string command = "exec " + find_program("ser2net") + " -n -d -u -c " + dir_.file(name + ".yaml") + " >>" +
                              dir_.file("ser2net.log") + " 2>&1";
  // A ser2net that does not come to listen on the wanted port is stopped and started afresh, 100
  // ms later, for up to 20 seconds.
  for (auto until = Clock::now() + std::chrono::seconds(20); Clock::now() < until;
       std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
    // The shell's exec keeps its pid, so the pid looked up below is ser2net's own.
    if (!p.process->start({"/bin/sh", "-c", command})) return false;
    const int port = listening_port(p.process->pid());
    if (port != 0 && (p.port == 0 || port == p.port)) {
      // Kept across stop(), so a later start comes back at the address clients already have.
      p.port = port;
      return true;
    }
    p.process->stop();
  }
  return false;
}

bool Ser2net::start() {
  // Ports started before a failing one keep running until stop().
  for (size_t i = 0; i < ports_.size(); ++i)
    if (!start(i)) return false;
  return true;
}

void Ser2net::stop() {
  for (Served& p : ports_) p.process->stop();
}

std::string Ser2net::log() const { return dir_.exists("ser2net.log") ? dir_.read("ser2net.log") : ""; }

bool Socat::installed() { return !find_program("socat").empty(); }

bool Socat::start(const std::string& device) {
  // Without socat's fork option it serves one connection and then ends; raw and echo=0 keep the
  // terminal layer from altering or echoing bytes.
  if (!process_.start({find_program("socat"), "TCP-LISTEN:0,bind=127.0.0.1", "FILE:" + device + ",raw,echo=0"}))
    return false;
  port_ = listening_port(process_.pid());
  return port_ != 0;
}

}  // namespace harness
