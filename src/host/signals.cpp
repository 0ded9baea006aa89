// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Signals through one self-pipe: the signal handler only writes the
// signal's number, and the program's thread acts on it when it polls.
#include "host/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "host/events.h"
#include "host/power_on.h"

namespace host {
namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGHUP, SIGINT};

bool is_termination(int signo) {
  for (int s : kTerminationSignals)
    if (s == signo) return true;
  return false;
}

void note_signal(int signo);

class SignalPipe : public EventSource {
 public:
  int poll_fd() const override { return fds[0]; }
  short poll_events() const override { return POLLIN; }
  void on_ready(short) override {
    unsigned char signals[16];
    const ssize_t n = ::read(fds[0], signals, sizeof signals);
    std::array<bool, 256> handled{};
    bool terminated = false;
    for (ssize_t i = 0; i < n; ++i) {
      const int signo = signals[i];
      if (handled[signo] || (terminated && is_termination(signo))) continue;
      handled[signo] = true;
      terminated = terminated || is_termination(signo);
      if (handlers[signo] != nullptr) handlers[signo](signo);
      else if (is_termination(signo)) exit_by_signal(signo);
    }
  }

  // Opens the pipe once and makes `signo` write to it.
  bool take(int signo) {
    if (fds[0] < 0) {
      if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
      add_event_source(this);
    }
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(signo, &action, nullptr) == 0;
  }

  int fds[2] = {-1, -1};
  std::array<void (*)(int), 256> handlers{};
};

PoweredOn<SignalPipe> the_signal_pipe;

void note_signal(int signo) {
  const int saved_errno = errno;
  const auto byte = static_cast<unsigned char>(signo);
  [[maybe_unused]] ssize_t n = ::write(the_signal_pipe.part.fds[1], &byte, 1);
  errno = saved_errno;
}

}  // namespace

void on_signal(int signo, void (*handler)(int signo)) {
  if (signo <= 0 || signo >= 256) return;
  the_signal_pipe.part.handlers[signo] = handler;
  the_signal_pipe.part.take(signo);  // without a pipe the default action stays
}

void on_termination_signal(void (*handler)(int signo)) {
  for (int signo : kTerminationSignals) on_signal(signo, handler);
}

void ignore_write_signals() {
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

void exit_by_signal(int signo) {
  run_shutdown_hooks();
  std::signal(signo, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signo);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signo);
  std::_Exit(128 + signo);  // a signal whose default is not to end the process
}

}  // namespace host
