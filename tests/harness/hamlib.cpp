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
#include <sstream>
#include <thread>

#include "harness/bridges.h"

extern char** environ;

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

bool accepts_connections(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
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
  stop();
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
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
    if (::read(stdout_, &c, 1) != 1 || c == '\n') break;
    line.push_back(c);
  }
  return line;
}

void ChildProcess::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  if (stdout_ >= 0) ::close(stdout_);
  stdout_ = -1;
}

void ChildProcess::signal(int signo) {
  if (pid_ > 0) ::kill(pid_, signo);
}

bool Rigctld::start() {
  // Another program may take a port between free_tcp_port() and rigctld's
  // bind; a second port then.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (port_ == 0 || attempt > 0) port_ = free_tcp_port();
    if (!process_.start({find_program("rigctld"), "-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t", std::to_string(port_)}))
      return false;
    for (auto until = Clock::now() + 5s; Clock::now() < until; std::this_thread::sleep_for(20ms))
      if (accepts_connections(port_)) return true;
    process_.stop();
  }
  return false;
}

SimTs440::SimTs440() {
  if (process_.start({VESKA_SIM_BINARY_PATH, "ts440"})) path_ = process_.first_line();
}

}  // namespace harness
