// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "harness/wsjtx.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace harness {

namespace {

using Clock = std::chrono::steady_clock;

// Starts argv with its standard output and error on a pipe.
pid_t spawn(const std::vector<std::string>& argv, int& out) {
  int pipe_fds[2];
  // The pipe's own descriptors close on exec; the child's output goes through the dup2 copies,
  // which do not carry that flag.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], 1);
    ::dup2(pipe_fds[1], 2);
    // Standard input comes from /dev/null, so the child cannot take input meant for the test.
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which the forked child has as its own copy until
    // the exec.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  // Set even when fork() failed, so the caller has a descriptor to close whenever the pipe was
  // made.
  out = pipe_fds[0];
  return pid;
}

void end(pid_t& pid) {
  // The guard matters: kill() with -1 would signal every process the test may signal, and with 0
  // its whole process group.
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

// The socket inodes of /proc/net/udp and udp6 bound to `port`, in the
// network namespace of `of` (the caller's by default).
std::vector<std::string> udp_inodes(int port, const std::string& of = "self") {
  std::vector<std::string> inodes;
  for (const std::string& path : {"/proc/" + of + "/net/udp", "/proc/" + of + "/net/udp6"}) {
    std::ifstream table(path);
    std::string line;
    std::getline(table, line);  // the heading
    char wanted[8];
    // Port 20000 gives ":4E20", in upper case and padded to four digits as the table prints it.
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmit, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmit >> uid >> timeout >> inode;
      // Comparing only the last five characters serves both tables, whose addresses differ in
      // length.
      if (local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0) inodes.push_back(inode);
    }
  }
  return inodes;
}

bool process_holds(pid_t pid, const std::string& inode) {
  std::error_code error;
  // A process that is gone gives an empty listing, and a link that cannot be read gives an empty
  // name, so neither one matches.
  const std::string wanted = "socket:[" + inode + "]";
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
    if (std::filesystem::read_symlink(fd.path(), error).string() == wanted) return true;
  return false;
}

}  // namespace

UdpDaemon::~UdpDaemon() { stop(); }

std::string UdpDaemon::path() {
  for (const char* candidate : {"/usr/bin/udp_daemon", "/usr/local/bin/udp_daemon"})
    if (::access(candidate, X_OK) == 0) return candidate;
  return "";
}

// The collected output and the port number are kept; the start methods reset them.
void UdpDaemon::stop() {
  end(pid_);
  if (out_ >= 0) ::close(out_);
  out_ = -1;
}

bool UdpDaemon::start() {
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> ports(20000, 60999);
  for (int attempt = 0; attempt < 20; ++attempt) {
    stop();
    output_.clear();
    port_ = ports(random);
    // This check only saves a useless start. Another program can still bind the port before the
    // daemon does, which is why the sockets are looked at again below.
    if (!udp_inodes(port_).empty()) continue;  // taken already
    pid_ = spawn({path(), "--port", std::to_string(port_)}, out_);
    if (pid_ < 0) return false;
    // Bound once its socket is there; the port is its alone when no
    // other socket shares it.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    bool bound = false;
    while (!bound && Clock::now() < deadline) {
      const std::vector<std::string> inodes = udp_inodes(port_);
      // One socket on the port is not enough, since it could be another program's; it must also be
      // among the daemon's descriptors.
      bound = inodes.size() == 1 && process_holds(pid_, inodes[0]);
      // A shared port would split or steal the traffic, so this attempt is given up and the next
      // draws a new port.
      if (inodes.size() > 1) break;
      if (!bound) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (bound) return true;
  }
  stop();
  return false;
}

bool UdpDaemon::start_on_group(const NetNamespace& site, const std::string& group, int port) {
  stop();
  output_.clear();
  port_ = port;
  std::vector<std::string> argv = site.wrapper();
  for (const std::string& a : {path(), std::string("--port"), std::to_string(port), std::string("-g"), group})
    argv.push_back(a);
  pid_ = spawn(argv, out_);  // nsenter runs it in its own process
  if (pid_ < 0) return false;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    // The table is read through the child's own /proc entry, as its sockets are in the other
    // namespace. Until nsenter has moved over, that entry still shows the test's namespace, so the
    // holder is checked too. Unlike in start(), other sockets on the port are accepted, because
    // members of a group share it.
    for (const std::string& inode : udp_inodes(port, std::to_string(pid_)))
      if (process_holds(pid_, inode)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  stop();
  return false;
}

void UdpDaemon::read_available(int wait_ms) {
  if (out_ < 0) return;
  pollfd p{out_, POLLIN, 0};
  if (::poll(&p, 1, wait_ms) <= 0) return;
  char buffer[4096];
  // One read of at most 4096 bytes for each call, so a longer backlog takes several calls.
  const ssize_t got = ::read(out_, buffer, sizeof buffer);
  if (got > 0) output_.append(buffer, static_cast<size_t>(got));
}

bool UdpDaemon::wait_for(std::string_view text, Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Everything since the start is searched, so text that came before this call counts and text
    // split over two reads is still found. Looking before the deadline test lets a zero time-out
    // match what is already held.
    if (output_.find(text) != std::string::npos) return true;
    if (Clock::now() >= deadline) return false;
    read_available(20);
  }
}

const std::string& UdpDaemon::output() {
  read_available(0);
  return output_;
}

UdpPeer::UdpPeer() {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // The port is left at 0, so the kernel picks a free one and getsockname() reads it back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port_ = ntohs(address.sin_port);
}

UdpPeer::~UdpPeer() { ::close(fd_); }

bool UdpPeer::receive(std::string& datagram, int& from_port, Duration timeout) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
  // Larger than any UDP payload over IPv4, so no datagram is cut short.
  char buffer[65536];
  sockaddr_in from{};
  socklen_t length = sizeof from;
  const ssize_t got = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
  if (got < 0) return false;
  datagram.assign(buffer, static_cast<size_t>(got));
  from_port = ntohs(from.sin_port);
  return true;
}

// Sent from the bound socket, so the receiver sees port_ as the source and can answer to it.
void UdpPeer::send_to(int port, std::string_view datagram) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(port));
  ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

// Returns the bytes waiting in all IPv4 sockets on `port`, or -1 when there is none, which keeps
// "no socket" apart from "empty queue". The table is that of the caller's network namespace, so
// GroupPeer's child sees the queues of the namespace it has joined.
long udp_receive_queue(int port) {
  std::ifstream table("/proc/net/udp");
  std::string line;
  std::getline(table, line);  // the heading
  char wanted[8];
  std::snprintf(wanted, sizeof wanted, ":%04X", port);
  long queued = -1;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues;
    fields >> slot >> local >> remote >> state >> queues;
    if (local.size() <= 5 || local.compare(local.size() - 5, 5, wanted) != 0) continue;
    const std::size_t colon = queues.find(':');
    if (colon == std::string::npos) continue;
    // The field is "transmit:receive" in hex. With queues of 00000300 and 00000100, the first
    // match turns -1 into 0 + 768 and the second makes it 1024.
    queued = std::max(queued, 0L) + std::stol(queues.substr(colon + 1), nullptr, 16);
  }
  return queued;
}

NetNamespace::NetNamespace() {
  int out = -1;
  // unshare -r maps the user to root in the new namespace, which lets ip configure it. Each step
  // replaces the process by exec, so holder_ stays the pid of the process that keeps the namespace
  // alive, at last the sleep.
  holder_ = spawn({"unshare", "-rn", "sh", "-c",
                   "ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo && "
                   "echo ready && exec sleep 3600"},
                  out);
  std::string said;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (said.find('\n') == std::string::npos && Clock::now() < deadline) {
    pollfd p{out, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char buffer[512];
    const ssize_t got = ::read(out, buffer, sizeof buffer);
    if (got <= 0) break;
    said.append(buffer, static_cast<size_t>(got));
  }
  if (out >= 0) ::close(out);
  // Standard error shares the pipe, so a complaint from unshare or ip comes in place of "ready"
  // and becomes the reason in failure_.
  if (said.rfind("ready\n", 0) != 0) {
    failure_ = "no network namespace with multicast on its loopback interface (unshare -rn, ip): " +
               (said.empty() ? std::string("no answer") : said);
    end(holder_);
  }
}

NetNamespace::~NetNamespace() { end(holder_); }

std::vector<std::string> NetNamespace::wrapper() const {
  // Enters both the user and the network namespace of the holder, so the command works only while
  // that process lives.
  return {"nsenter", "-t", std::to_string(holder_), "-U", "-n", "--preserve-credentials"};
}

namespace {

// The child's side of a GroupPeer: packets from the test go to the group
// (a paced one once the group's queues here are below half full), and
// what other members send comes back behind eight bytes of its time.
[[noreturn]] void serve_group(int test, const std::string& group, int port) {
  const int listen = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Must be set before bind(), so that other members in the namespace can bind the same port.
  const int on = 1;
  ::setsockopt(listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  // The interface is left at zero, so the kernel takes it from the route to the group, which
  // NetNamespace put on the loopback interface.
  ip_mreq membership{};
  ::inet_pton(AF_INET, group.c_str(), &membership.imr_multiaddr);
  if (::bind(listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::setsockopt(listen, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0)
    ::_exit(1);
  const int talk = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);  // its own port: its echo told apart
  sockaddr_in own{};
  socklen_t own_size = sizeof own;
  own.sin_family = AF_INET;
  ::bind(talk, reinterpret_cast<sockaddr*>(&own), sizeof own);
  ::getsockname(talk, reinterpret_cast<sockaddr*>(&own), &own_size);
  sockaddr_in to = address;
  to.sin_addr = membership.imr_multiaddr;
  ::send(test, "R", 1, 0);  // a member now: the test may start what it watches
  // Room for the largest datagram and the eight bytes of time in front of it.
  std::vector<char> buffer(65536 + 8);
  for (;;) {
    pollfd p[2] = {{test, POLLIN, 0}, {listen, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) continue;
    if (p[0].revents != 0) {
      const ssize_t got = ::recv(test, buffer.data(), buffer.size(), 0);
      // The test closing its end reads as 0, which is how this process learns to finish.
      if (got <= 0) ::_exit(0);
      // The first byte is a marker and is not sent on: "Pabc" waits for the queues to drain and
      // then sends "abc", while "Sabc" goes out at once.
      if (buffer[0] == 'P')
        while (udp_receive_queue(port) > 64 * 1024) ::poll(nullptr, 0, 1);
      ::sendto(talk, buffer.data() + 1, static_cast<size_t>(got - 1), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    if (p[1].revents != 0) {
      sockaddr_in from{};
      socklen_t from_size = sizeof from;
      const ssize_t got =
          ::recvfrom(listen, buffer.data() + 8, buffer.size() - 8, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
      // The group's traffic loops back to this socket too; what came from the talking socket's
      // port is dropped, so the test does not receive its own datagrams.
      if (got < 0 || from.sin_port == own.sin_port) continue;
      // The steady clock is system-wide on Linux, so the test can compare this count with its own
      // readings although another process took it.
      const std::int64_t now = Clock::now().time_since_epoch().count();
      std::memcpy(buffer.data(), &now, 8);
      ::send(test, buffer.data(), static_cast<size_t>(got) + 8, 0);
    }
  }
}

}  // namespace

GroupPeer::GroupPeer(const NetNamespace& site, const std::string& group, int port) {
  int pair[2];
  // SOCK_SEQPACKET keeps message boundaries, so one send is one datagram on the other side, and it
  // also reports when the peer has closed.
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return;
  const std::string ns = "/proc/" + std::to_string(site.holder_) + "/ns/";
  // A separate process is needed: setns() refuses a user namespace to a process with several
  // threads, and the test itself must stay where it is.
  child_ = ::fork();
  // The child gives up its copy of the test's end, or it would never see that end close.
  if (child_ == 0) {
    ::close(pair[0]);
    const int user = ::open((ns + "user").c_str(), O_RDONLY), net = ::open((ns + "net").c_str(), O_RDONLY);
    // The user namespace comes first, since joining it gives the rights needed to enter the
    // network namespace it owns.
    if (::setns(user, CLONE_NEWUSER) != 0 || ::setns(net, CLONE_NEWNET) != 0) ::_exit(1);
    serve_group(pair[1], group, port);
  }
  ::close(pair[1]);
  fd_ = pair[0];
  pollfd p{fd_, POLLIN, 0};
  char ready = 0;
  // Takes the "R" that serve_group sends once it has joined, so receive() does not meet it as a
  // packet. A child that exits early ends the wait as well.
  if (::poll(&p, 1, 10000) > 0) ::recv(fd_, &ready, 1, 0);
}

GroupPeer::~GroupPeer() {
  ::close(fd_);
  // Closing the socket already tells an idle child to leave; this also ends one still waiting to
  // send a paced packet, and reaps it.
  end(child_);
}

void GroupPeer::send(std::string_view datagram, bool paced) {
  // An empty datagram still makes a one-byte packet, so the child does not mistake it for the
  // closed socket.
  std::string packet(1, paced ? 'P' : 'S');
  packet += datagram;
  ::send(fd_, packet.data(), packet.size(), MSG_NOSIGNAL);
}

bool GroupPeer::receive(std::string& datagram, std::chrono::steady_clock::time_point& when, Duration timeout) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
  std::vector<char> buffer(65536 + 8);
  const ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), 0);
  // A packet from the group has at least its eight bytes of time; exactly eight is an empty
  // datagram, and a closed socket gives 0.
  if (got < 8) return false;
  std::int64_t ticks;
  std::memcpy(&ticks, buffer.data(), 8);
  // `when` is the moment the child read the datagram, so a delay before this call does not shift
  // it.
  when = Clock::time_point(Clock::duration(ticks));
  datagram.assign(buffer.data() + 8, static_cast<size_t>(got - 8));
  return true;
}

}  // namespace harness
