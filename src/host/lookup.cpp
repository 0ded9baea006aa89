// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "host/lookup.h"

#include <netdb.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace host {

// What the lookup's thread and the program share: the answer, written once
// by the thread, and the descriptor that tells the program it is there.
struct HostLookup::Pending {
  std::mutex mutex;
  bool finished = false;
  Answer answer;
  int wake_fd = -1;
  // Runs when the last of the two holders lets go, so the descriptor stays open for the thread's
  // write even after the program has dropped the lookup.
  ~Pending() {
    if (wake_fd >= 0) ::close(wake_fd);
  }
};

namespace {

int look_up(const std::string& host, const std::string& port, int flags, std::vector<SocketAddress>& addresses) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* found = nullptr;
  const int status = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (status != 0) return status;
  addresses.clear();
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    // A longer address would overrun the fixed storage in the memcpy below.
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketAddress address;
    std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
    address.length = a->ai_addrlen;
    addresses.push_back(address);
  }
  ::freeaddrinfo(found);
  // Status 0 thus promises at least one address; a list with every entry skipped counts as an
  // unknown name.
  return addresses.empty() ? EAI_NONAME : 0;
}

}  // namespace

void HostLookup::start(const std::string& host, const std::string& port, bool numeric_port) {
  drop();
  answer_ = Answer{};
  const int port_flag = numeric_port ? AI_NUMERICSERV : 0;
  // With AI_NUMERICHOST the resolver asks no name server, so this call can run on the program's
  // thread. EAI_NONAME sends the host to the thread below; any other status is final, and pending_
  // stays empty.
  answer_.status = look_up(host, port, AI_NUMERICHOST | port_flag, answer_.addresses);
  if (answer_.status != EAI_NONAME) return;  // a numeric address, or a port that is none
  auto pending = std::make_shared<Pending>();
  pending->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (pending->wake_fd < 0) {
    answer_.failure = std::string("eventfd: ") + std::strerror(errno);
    return;
  }
  try {
    // Everything is captured by value, since the detached thread may outlive this HostLookup.
    std::thread([pending, host, port, port_flag] {
      Answer answer;
      // Resolved before the lock is taken, so under_way() never waits for a slow name server.
      answer.status = look_up(host, port, port_flag, answer.addresses);
      const std::lock_guard<std::mutex> lock(pending->mutex);
      pending->answer = std::move(answer);
      pending->finished = true;
      const uint64_t one = 1;
      (void)!::write(pending->wake_fd, &one, sizeof one);
    }).detach();
  } catch (const std::system_error& e) {
    answer_.failure = std::string("no thread to look the name up: ") + e.what();
    return;
  }
  // Set only once the thread runs: after a failure above, under_way() is false at once and take()
  // gives the reason.
  pending_ = std::move(pending);
}

bool HostLookup::under_way() {
  if (!pending_) return false;
  {
    const std::lock_guard<std::mutex> lock(pending_->mutex);
    if (!pending_->finished) return true;
    answer_ = std::move(pending_->answer);
  }
  // Released outside the block above, because this may destroy the mutex the guard was holding.
  pending_.reset();
  return false;
}

int HostLookup::fd() const { return pending_ ? pending_->wake_fd : -1; }

bool HostLookup::take(std::vector<SocketAddress>& addresses, std::string& error) {
  if (!answer_.failure.empty()) {
    error = answer_.failure;
    return false;
  }
  if (answer_.status != 0) {
    error = ::gai_strerror(answer_.status);
    return false;
  }
  addresses = std::move(answer_.addresses);
  answer_ = Answer{};
  return true;
}

void HostLookup::drop() { pending_.reset(); }

}  // namespace host
