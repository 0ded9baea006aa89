// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// ser2net and socat as the far end of a serial line over the network: each
// serves a device (a test's pseudo-terminal, veska-sim) on a TCP port of the
// loopback address, as a small computer in the shack would.
#pragma once

#include <netinet/in.h>

#include <memory>
#include <string>
#include <vector>

#include "harness/hamlib.h"
#include "harness/terminal.h"

namespace harness {

// The loopback address's `port`.
sockaddr_in loopback(int port);

// A socket listening on the loopback address, on a port the kernel chose
// and that stays the test's for as long as the socket is open (`port` is
// set to it): a hostile or scripted server's. -1 when none can be had.
int listen_on_loopback(int& port, int backlog = 8);

// A TCP port of the loopback address that refuses connections for as long
// as this lives: bound by the test, never listened on.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// One port ser2net serves: `accepter` "" (raw bytes), "telnet" or
// "telnet(rfc2217)", the device and the settings ser2net opens it with.
struct Ser2netPort {
  std::string accepter;
  std::string device;
  std::string settings = "9600n81";
};

// ser2net 4, one in the foreground for each port, with a YAML configuration
// of the test's own; each binds a port of its own choosing, read back.
class Ser2net {
 public:
  explicit Ser2net(std::vector<Ser2netPort> ports);
  static bool installed();
  // Starts them and waits until every port takes connections.
  bool start();
  // Kills them; start() brings them back on the same ports (tried again for
  // a while should another program hold one just then).
  void stop();
  int port(size_t i) const { return ports_[i].port; }
  // What ser2net printed, for a failing test's message.
  std::string log() const;

 private:
  struct Served : Ser2netPort {
    int port = 0;
    std::unique_ptr<ChildProcess> process = std::make_unique<ChildProcess>();
  };
  bool start(size_t i);
  std::vector<Served> ports_;
  TempDir dir_;
};

// socat relaying one TCP connection to `device`, raw, on a port it chooses.
class Socat {
 public:
  static bool installed();
  bool start(const std::string& device);
  int port() const { return port_; }

 private:
  ChildProcess process_;
  int port_ = 0;
};

}  // namespace harness
