// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "web/veska_child.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace web {

// Finds the program, runs it in a pseudo-terminal and reaps it. start() stores what it was given
// before anything can fail, so that restart() can use it again, then forks. The child reports a
// failed chdir or exec through a pipe, and the parent waits there until the pipe answers or
// closes. After a successful start the caller drives master() and ends with wait(); after a failed
// exec start() has already reaped the child.
std::string find_veska() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string path(self, static_cast<size_t>(n));
    path = path.substr(0, path.rfind('/') + 1) + "veska";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "veska";
}

bool VeskaChild::start(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                       std::string& error) {
  // restart() passes these very members back in, so each assignment may be to itself, which
  // std::string and std::vector allow.
  program_ = program;
  args_ = args;
  dir_ = dir;
  labels_problem_.clear();
  read_key_labels(program, args, dir, labels_, labels_problem_);
  // The exec's failure comes back through this pipe (closed on exec).
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return false;
  }
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) {
    error = std::string("no pseudo-terminal: ") + std::strerror(errno);
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (pid_ == 0) {
    close(report[0]);
    // An ignored signal stays ignored across exec, and so does the blocked mask; both are reset
    // before the program runs.
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);  // veska-web blocks those it reads through a signalfd
    setenv("TERM", "xterm-256color", 1);
    int failure = 0;
    // Names the step that failed: 'd' puts the directory in the parent's message, 'x' the program.
    char where = 'd';
    if (!dir.empty() && chdir(dir.c_str()) != 0) failure = errno;
    if (failure == 0) {
      where = 'x';
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(program.c_str()));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execvp(program.c_str(), argv.data());
      failure = errno;
    }
    (void)!write(report[1], &where, 1);
    (void)!write(report[1], &failure, sizeof failure);
    _exit(127);
  }
  // The parent's own write end must go first, or the read below would never see the end of the
  // pipe after a successful exec.
  close(report[1]);
  char where = 0;
  int failure = 0;
  const bool failed = read(report[0], &where, 1) == 1 && read(report[0], &failure, sizeof failure) == sizeof failure;
  close(report[0]);
  if (failed) {
    error = (where == 'd' ? dir : program) + ": " + std::strerror(failure);
    wait();
    return false;
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Keeps the child of a later restart from inheriting this terminal's master.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  return true;
}

// Retries when a signal interrupts it; any other waitpid error gives 1. A child killed by SIGTERM
// (15) gives 143.
int VeskaChild::wait() {
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace web
