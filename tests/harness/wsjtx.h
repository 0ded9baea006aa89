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

class NetNamespace;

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
  // Starts it in `site` as a logger on the multicast group at `port`,
  // once its socket is there.
  bool start_on_group(const NetNamespace& site, const std::string& group, int port);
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

// The bytes waiting in the receive queues of the UDP sockets bound to
// `port` (in the network namespace of the caller), or -1 for none.
long udp_receive_queue(int port);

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
  friend class GroupPeer;
};

// A hostile member of a multicast group inside a NetNamespace: a child
// process in the namespace that sends what the test gives it to the group
// and hands back, time-stamped as it came, every datagram another member
// sent there.
class GroupPeer {
 public:
  // Returns once the child is a member of the group.
  GroupPeer(const NetNamespace& site, const std::string& group, int port);
  ~GroupPeer();
  GroupPeer(const GroupPeer&) = delete;
  GroupPeer& operator=(const GroupPeer&) = delete;
  // Sends at once; `paced`: only once the group's receivers on this machine
  // have room in their queues, so that a flood is taken, not dropped.
  void send(std::string_view datagram, bool paced = false);
  // The next datagram from another member, and when it came.
  bool receive(std::string& datagram, std::chrono::steady_clock::time_point& when, Duration timeout = 10000ms);

 private:
  pid_t child_ = -1;
  int fd_ = -1;  // a SOCK_SEQPACKET pair's end: one datagram a packet
};

}  // namespace harness
