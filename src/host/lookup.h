// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// A TCP host looked up without holding the program. A numeric address is
// taken at once; a name goes to the system's resolver, which may take
// seconds (a slow or unreachable name server), on a thread of its own, and
// its answer is taken on the program's thread once the lookup's descriptor
// is readable in the one poll. A lookup dropped while under way is left to
// end on its thread, and what it finds is thrown away.
#pragma once

#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

namespace host {

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

class HostLookup {
 public:
  HostLookup() = default;
  ~HostLookup() { drop(); }
  HostLookup(const HostLookup&) = delete;
  HostLookup& operator=(const HostLookup&) = delete;

  // Starts looking `host` up for TCP with `port` (a number only, when
  // `numeric_port`), dropping any lookup under way.
  void start(const std::string& host, const std::string& port, bool numeric_port);
  // Whether the answer is still awaited; poll fd() for POLLIN meanwhile.
  bool under_way();
  int fd() const;
  // Once no longer under way: the addresses, or false with the resolver's
  // words ("Name or service not known"). The answer is taken once.
  bool take(std::vector<SocketAddress>& addresses, std::string& error);
  void drop();

 private:
  struct Pending;
  struct Answer {
    int status = 0;  // getaddrinfo()'s
    std::string failure;  // when no thread could look the name up
    std::vector<SocketAddress> addresses;
  };
  std::shared_ptr<Pending> pending_;
  Answer answer_;
};

}  // namespace host
