// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Termination signals through a self-pipe: the signal handler only writes
// the signal's number, and the program's thread acts on it when it polls.
#include "host/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "host/events.h"
#include "host/power_on.h"

namespace host {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

int pipe_fds[2] = {-1, -1};
void (*termination_handler)(int) = nullptr;

void note_signal(int signo) {
  int saved_errno = errno;
  unsigned char byte = static_cast<unsigned char>(signo);
  [[maybe_unused]] ssize_t n = ::write(pipe_fds[1], &byte, 1);
  errno = saved_errno;
}

class SignalPipe : public EventSource {
 public:
  int poll_fd() const override { return pipe_fds[0]; }
  short poll_events() const override { return POLLIN; }
  void on_ready(short) override {
    unsigned char signals[16];
    ssize_t n = ::read(pipe_fds[0], signals, sizeof signals);
    if (n <= 0) return;
    // One termination is enough; later ones of the same burst add nothing.
    int signo = signals[0];
    if (termination_handler != nullptr) termination_handler(signo);
    else exit_by_signal(signo);
  }
};

PoweredOn<SignalPipe> signal_pipe;

bool open_pipe() {
  if (pipe_fds[0] >= 0) return true;
  if (::pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  add_event_source(&signal_pipe.part);
  return true;
}

}  // namespace

void on_termination_signal(void (*handler)(int signo)) {
  termination_handler = handler;
  if (!open_pipe()) return;  // without a pipe the default actions stay
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signo : kSignals) ::sigaction(signo, &action, nullptr);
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
