// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "harness/hamlib.h"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "harness/bridges.h"

// Starts helper programs for tests and learns which port they serve from /proc rather than by
// asking them. A ChildProcess owns one child and the read end of its standard output pipe, and
// Rigctld and SimTs440 are built on it. Rigctld::start hands the child's pid to listening_port,
// which matches the child's socket descriptors against the kernel's TCP table. A port of 0 stands
// for "none found" along that path.
extern char** environ;

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

// The socket inodes among the process's descriptors.
std::set<std::string> socket_inodes(pid_t pid) {
  std::set<std::string> inodes;
  std::error_code ec;
  const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    // A descriptor closed since it was listed makes read_symlink fail. Only that entry is skipped,
    // because increment() resets ec before the loop tests it again.
    const std::string target = std::filesystem::read_symlink(it->path(), ec).string();
    // "socket:[12345]" has 14 characters, so substr(8, 5) leaves "12345".
    if (!ec && target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  return inodes;
}

// The ports of the listening sockets of /proc/net/tcp whose inodes are
// among `inodes`, in the table's order.
std::vector<int> ports_listening(const std::set<std::string>& inodes, bool on_any_address = false) {
  std::vector<int> ports;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    if (state == "0A" && inodes.count(inode) != 0 && (!on_any_address || local.rfind("00000000:", 0) == 0))
      ports.push_back(std::stoi(local.substr(local.find(':') + 1), nullptr, 16));
  }
  return ports;
}

int port_listening(const std::set<std::string>& inodes) {
  std::vector<int> ports = ports_listening(inodes);
  return ports.empty() ? 0 : ports.front();
}

// Whether the process has ended (a zombie, left for its parent to reap).
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  // The program name stands in parentheses and may itself hold spaces or ')', so the state is
  // looked for after the last one.
  const size_t paren = text.rfind(')');
  return paren == std::string::npos || text.compare(paren + 1, 3, " Z ") == 0;
}

}  // namespace

std::vector<int> listening_ports(pid_t pid, bool on_any_address) {
  return ports_listening(socket_inodes(pid), on_any_address);
}

int listening_port(pid_t pid, Duration timeout) {
  for (auto until = Clock::now() + timeout; Clock::now() < until; std::this_thread::sleep_for(10ms)) {
    // An ended child stays a zombie until it is reaped, so its /proc entry alone does not show
    // that it runs.
    if (ended(pid)) return 0;  // e.g. the port was taken
    if (int port = port_listening(socket_inodes(pid))) return port;
  }
  return 0;
}

std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty element of PATH means the current directory.
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

bool have_hamlib_programs() { return !find_program("rigctl").empty() && !find_program("rigctld").empty(); }

RunResult rigctl(const std::vector<std::string>& args, Duration timeout) {
  ProgramOptions options;
  options.argv = {find_program("rigctl")};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  return run_program(options, timeout);
}

bool ChildProcess::start(const std::vector<std::string>& argv) {
  // A second start() first ends the earlier child and closes its pipe, so neither leaks.
  stop();
  int out[2];
  // Close-on-exec keeps both ends out of other children. The copy that dup2 makes as standard
  // output lacks the flag and survives the exec.
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // The pid is unspecified after a failed spawn, so it is put back to -1, which the other methods
  // take as "no child".
  if (posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  stdout_ = out[0];
  return pid_ > 0;
}

std::string ChildProcess::first_line(Duration timeout) {
  std::string line;
  auto until = Clock::now() + timeout;
  char c;
  while (Clock::now() < until) {
    pollfd p{stdout_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    // One byte at a time, so that what follows the newline stays in the pipe. At end of file or on
    // time-out the part read so far is returned.
    if (::read(stdout_, &c, 1) != 1 || c == '\n') break;
    line.push_back(c);
  }
  return line;
}

void ChildProcess::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Once reaped, the number may go to another process, so it must not be signalled again.
    pid_ = -1;
  }
  if (stdout_ >= 0) ::close(stdout_);
  stdout_ = -1;
}

void ChildProcess::signal(int signo) {
  if (pid_ > 0) ::kill(pid_, signo);
}

bool Rigctld::start() {
  // The first time on a port of its own choosing; again on the same one,
  // which another program may hold for a moment.
  for (auto until = Clock::now() + 20s; Clock::now() < until; std::this_thread::sleep_for(100ms)) {
    std::vector<std::string> argv = {find_program("rigctld"), "-m", "1", "-P", "RIG", "-T", "127.0.0.1"};
    argv.insert(argv.end(), options_.begin(), options_.end());
    argv.insert(argv.end(), {"-t", std::to_string(port_)});
    if (!process_.start(argv)) return false;
    const int port = listening_port(process_.pid());
    // After the first success only the same port will do, so an address() given out earlier holds
    // across stop() and start().
    if (port != 0 && (port_ == 0 || port == port_)) {
      port_ = port;
      return true;
    }
    process_.stop();
  }
  return false;
}

SimTs440::SimTs440() {
  if (process_.start({VESKA_SIM_BINARY_PATH, "ts440"})) path_ = process_.first_line();
}

}  // namespace harness
