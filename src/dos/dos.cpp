// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The printer behind "PRN:". VESKA_PRN names it: a file path (created or
// truncated) or "|command" (piped to a command such as lpr). Without it the
// parallel printer device is used where one is present and writable.
//
// A printer command runs in a process group of its own and never holds the
// program: its pipe does not block (a command that stops taking text makes
// the writes fail once the pipe is full), and closing waits a bounded time
// for the command before ending its group.
#include "dos/dos.h"

#include "dos/files.h"

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "host/events.h"
#include "host/power_on.h"
#include "host/time_scale.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long closing waits for a command to finish its text, and then for its
// group to go after SIGTERM, before SIGKILL: the program's end, whatever
// its outputs do, stays within two seconds.
constexpr auto kCommandGrace = 800ms;
constexpr auto kTermGrace = 200ms;
constexpr auto kReapPoll = 10ms;

// The streams that are pipes to a command, with the command's process.
host::PoweredOn<std::map<FILE*, pid_t>> the_printer_pipes;

std::map<FILE*, pid_t>& printer_pipes() { return the_printer_pipes.part; }

bool is_printer_name(const char* name) { return strcasecmp(name, "PRN:") == 0 || strcasecmp(name, "PRN") == 0; }

// The command's output would land on the operator's screen: it goes nowhere.
[[noreturn]] void run_command(int read_fd, const std::string& command) {
  setpgid(0, 0);
  dup2(read_fd, STDIN_FILENO);
  const int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0) {
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
  }
  signal(SIGPIPE, SIG_DFL);
  signal(SIGXFSZ, SIG_DFL);
  execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

FILE* open_printer_pipe(const std::string& command) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  const pid_t pid = fork();
  if (pid == 0) run_command(fds[0], command);
  close(fds[0]);
  if (pid < 0) {
    close(fds[1]);
    return nullptr;
  }
  setpgid(pid, pid);  // as the child does, whichever runs first
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  FILE* stream = fdopen(fds[1], "w");
  if (stream == nullptr) {
    close(fds[1]);
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return nullptr;
  }
  printer_pipes()[stream] = pid;
  return stream;
}

// A printer file or device is opened so that it never holds the program: a
// FIFO without a reader fails at once, and writes that it does not take
// are taken again later (files.h).
FILE* open_printer(const char* mode) {
  const bool append = mode[0] == 'a';
  if (const char* target = std::getenv("VESKA_PRN")) {
    if (*target == '\0') return nullptr;
    if (*target == '|') return open_printer_pipe(target + 1);
    return open_output(target, append);
  }
  for (const char* device : {"/dev/usb/lp0", "/dev/lp0"})
    if (::access(device, W_OK) == 0) return open_output(device, append);
  return nullptr;
}

// Waits until `pid` has ended or `deadline` has passed; true if it ended.
bool reaped_by(pid_t pid, Clock::time_point deadline, int* status) {
  for (;;) {
    const pid_t done = waitpid(pid, status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kReapPoll);
  }
}

// The command has its text (the pipe is closed); it may finish for a while,
// then its whole group is ended.
int end_command(pid_t pid) {
  int status = 0;
  if (!reaped_by(pid, Clock::now() + host::way_out_patience(host::scaled(kCommandGrace)), &status)) {
    kill(-pid, SIGTERM);
    if (!reaped_by(pid, Clock::now() + host::way_out_patience(host::scaled(kTermGrace)), &status)) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    return EOF;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : EOF;
}

}  // namespace

FILE* dos_fopen(const char* name, const char* mode) {
  if (name == nullptr || mode == nullptr) return nullptr;
  if (is_printer_name(name)) return open_printer(mode);
  return std::fopen(name, mode);
}

int dos_fclose(FILE* stream) {
  if (stream == nullptr) return EOF;
  auto& pipes = printer_pipes();
  auto found = pipes.find(stream);
  if (found == pipes.end()) return std::fclose(stream);
  const pid_t pid = found->second;
  pipes.erase(found);
  const int closed = std::fclose(stream);
  const int ended = end_command(pid);
  return closed == 0 && ended == 0 ? 0 : EOF;
}

const char* dos_printer_path() {
  const char* target = std::getenv("VESKA_PRN");
  return target != nullptr && *target != '\0' && *target != '|' ? target : nullptr;
}

const char* dos_adif_path() {
  const char* path = std::getenv("VESKA_ADIF");
  return path != nullptr && *path != '\0' ? path : nullptr;
}

const char* dos_messages_path() {
  const char* path = std::getenv("VESKA_MACROS");
  return path != nullptr && *path != '\0' ? path : nullptr;
}

const char* dos_station_grid() {
  const char* grid = std::getenv("VESKA_GRID");
  return grid != nullptr && *grid != '\0' ? grid : nullptr;
}

const char* dos_station_operator() {
  const char* call = std::getenv("VESKA_OPERATOR");
  return call != nullptr && *call != '\0' ? call : nullptr;
}

const char* dos_contest_name() {
  const char* name = std::getenv("VESKA_CONTEST");
  return name != nullptr && *name != '\0' ? name : nullptr;
}
