// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// ser2net and socat as the far end of a serial line over the network: each
// serves a device (a test's pseudo-terminal, veska-sim) on a TCP port of the
// loopback address, as a small computer in the shack would.
#pragma once

#include <string>
#include <vector>

#include "harness/hamlib.h"
#include "harness/terminal.h"

namespace harness {

// A TCP port of the loopback address that nothing listens on just now.
int free_tcp_port();

// One port ser2net serves: `accepter` "" (raw bytes) or "telnet(rfc2217)",
// the device and the settings ser2net opens it with.
struct Ser2netPort {
  std::string accepter;
  std::string device;
  std::string settings = "9600n81";
  int port = 0;  // 0: a free port is chosen
};

// ser2net 4 with a YAML configuration of the test's own, in the foreground.
class Ser2net {
 public:
  explicit Ser2net(std::vector<Ser2netPort> ports);
  static bool installed();
  // Starts it and waits until every port takes connections.
  bool start();
  // Kills it; start() brings it back on the same ports.
  void stop() { process_.stop(); }
  int port(size_t i) const { return ports_[i].port; }
  // What ser2net printed, for a failing test's message.
  std::string log() const;

 private:
  std::vector<Ser2netPort> ports_;
  TempDir dir_;
  ChildProcess process_;
};

// socat relaying one TCP connection on `port` (0: a free one) to
// `device`, raw.
class Socat {
 public:
  static bool installed();
  bool start(const std::string& device, int port = 0);
  int port() const { return port_; }

 private:
  ChildProcess process_;
  int port_ = 0;
};

}  // namespace harness
