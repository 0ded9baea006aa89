// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Hamlib's own programs as test partners: rigctl as a second client of a
// rig, rigctld as the daemon that shares one, and veska-sim's TS-440 on a
// pseudo-terminal for either of them to drive.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "harness/terminal.h"

namespace harness {

// The program's path on PATH, or "" when it is not installed.
std::string find_program(const std::string& name);
// True when rigctl and rigctld are both installed.
bool have_hamlib_programs();

// rigctl with `args`, run to its end.
RunResult rigctl(const std::vector<std::string>& args, Duration timeout = 20000ms);

// A child process this test started, killed and reaped at the end.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `argv` with its standard output on a pipe; false if it cannot.
  bool start(const std::vector<std::string>& argv);
  // The first line it prints, or "" after `timeout`.
  std::string first_line(Duration timeout = 5000ms);
  // SIGKILL and wait.
  void stop();
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void signal(int signo);

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
};

// The TCP port that process `pid` listens on (the first it opens), waited
// for up to `timeout`; 0 if none came. A server told to bind port 0 is
// read back this way, so that no port is chosen before the server takes it.
int listening_port(pid_t pid, Duration timeout = 20000ms);
// Every TCP port that process `pid` listens on now; with `on_any_address`
// only those bound to every address (0.0.0.0).
std::vector<int> listening_ports(pid_t pid, bool on_any_address = false);

// rigctld serving Hamlib's dummy rig (model 1), keyed through its own
// commands, on a TCP port of the loopback address that it chooses itself.
class Rigctld {
 public:
  Rigctld() = default;
  // `options` go before the port, e.g. {"-o"} for its VFO mode.
  explicit Rigctld(std::vector<std::string> options) : options_(std::move(options)) {}
  // Starts it and waits until it takes connections; false if it never did.
  bool start();
  // Kills it; start() again brings it back on the same port (tried again
  // for a while should another program hold it just then).
  void stop() { process_.stop(); }
  // SIGSTOP: a rig that has stopped answering; SIGCONT brings it back.
  void signal(int signo) { process_.signal(signo); }
  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  ChildProcess process_;
  std::vector<std::string> options_;
  int port_ = 0;
};

// veska-sim's TS-440 on a pseudo-terminal.
class SimTs440 {
 public:
  // Starts it; path() is empty if it did not come up.
  SimTs440();
  const std::string& path() const { return path_; }

 private:
  ChildProcess process_;
  std::string path_;
};

}  // namespace harness
