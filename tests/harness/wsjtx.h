// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The shack's network for a test: WSJT-X's own reference server
// (udp_daemon) as a logger, a UDP socket of the test's own as a peer that
// sends what it likes, and a network namespace with multicast on its
// loopback interface for several stations on one group.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "harness/terminal.h"

namespace harness {

// udp_daemon (Debian package wsjtx) serving a port of its own, its output
// read as it prints it.
class UdpDaemon {
 public:
  UdpDaemon() = default;
  ~UdpDaemon();
  UdpDaemon(const UdpDaemon&) = delete;
  UdpDaemon& operator=(const UdpDaemon&) = delete;

  static std::string path();  // "" when it is not installed
  // Starts it on a port where no other socket is, found by trying: a port
  // that another program holds (or takes at the same moment) is left and
  // another tried.
  bool start();
  int port() const { return port_; }
  bool wait_for(std::string_view text, Duration timeout = 10000ms);
  const std::string& output();

 private:
  void stop();
  void read_available(int wait_ms);
  pid_t pid_ = -1;
  int out_ = -1;
  int port_ = 0;
  std::string output_;
};

// A UDP socket on the loopback address, on a port the system chose.
class UdpPeer {
 public:
  UdpPeer();
  ~UdpPeer();
  UdpPeer(const UdpPeer&) = delete;
  UdpPeer& operator=(const UdpPeer&) = delete;
  int port() const { return port_; }
  // The next datagram, and the port it came from; false after `timeout`.
  bool receive(std::string& datagram, int& from_port, Duration timeout = 10000ms);
  void send_to(int port, std::string_view datagram);

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A network namespace of the test's own (user and network namespaces, as
// `unshare -rn` makes them) whose loopback interface is up, takes
// multicast and has the route for 224.0.0.0/4. Programs run in it under
// wrapper().
class NetNamespace {
 public:
  NetNamespace();
  ~NetNamespace();
  NetNamespace(const NetNamespace&) = delete;
  NetNamespace& operator=(const NetNamespace&) = delete;
  // "" when it was made, else why not.
  const std::string& failure() const { return failure_; }
  std::vector<std::string> wrapper() const;

 private:
  pid_t holder_ = -1;
  std::string failure_;
};

}  // namespace harness
