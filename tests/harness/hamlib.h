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
  void signal(int signo);

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
};

// rigctld serving Hamlib's dummy rig (model 1), keyed through its own
// commands, on a free TCP port of the loopback address.
class Rigctld {
 public:
  Rigctld() = default;
  // Starts it and waits until it takes connections; false if it never did.
  bool start();
  // Kills it; start() again brings it back on the same port.
  void stop() { process_.stop(); }
  // SIGSTOP: a rig that has stopped answering; SIGCONT brings it back.
  void signal(int signo) { process_.signal(signo); }
  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  ChildProcess process_;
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
