// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The run a profile-guided build of veska learns from: an instrumented
// veska in a pseudo-terminal of 80 x 25 that answers its question about
// margins as xterm does, with pseudo-terminals on COM1 and COM2, started
// as an operator starts it, a flood of received text on COM1 (long lines,
// then short ones), and Alt-F10. What it counts is written when veska ends.
//
//   veska-pgo-train VESKA [MEGABYTES]      (default 6 MB)
//
// It always exits with status 0: a machine that cannot run it (no
// pseudo-terminals, say) gets a build without the profile, and says so.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "received_text.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Pty {
  int master = -1;
  std::string slave_path;
};

bool open_pty(Pty& pty) {
  pty.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (pty.master < 0 || ::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0) return false;
  const char* name = ::ptsname(pty.master);
  if (name == nullptr) return false;
  pty.slave_path = name;
  return true;
}

// The processes' output, read and dropped so that nobody waits to write;
// the terminal's is searched for the margins question.
class Pump {
 public:
  Pump(int terminal, int com1, int com2) : fds_{terminal, com1, com2} {}

  void run_for(Clock::duration how_long) {
    const auto until = Clock::now() + how_long;
    while (Clock::now() < until) step(10);
  }

  // One round of reading, waiting up to `ms` for something to read.
  void step(int ms) {
    pollfd p[3];
    for (int i = 0; i < 3; ++i) p[i] = pollfd{fds_[i], POLLIN, 0};
    if (::poll(p, 3, ms) <= 0) return;
    char buf[8192];
    for (int i = 0; i < 3; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(fds_[i], buf, sizeof buf);
      if (n <= 0) continue;
      if (i == 0) answer_questions(std::string_view(buf, static_cast<size_t>(n)));
    }
  }

 private:
  // DECRQM for mode 69 (left and right margins): xterm's answer.
  void answer_questions(std::string_view output) {
    seen_.append(output);
    if (seen_.find("\x1b[?69$p") != std::string::npos) {
      static constexpr char kAnswer[] = "\x1b[?69;2$y";
      (void)!::write(fds_[0], kAnswer, sizeof kAnswer - 1);
      seen_.clear();
    }
    if (seen_.size() > 64) seen_.erase(0, seen_.size() - 16);
  }

  int fds_[3];
  std::string seen_;
};

void write_flood(int line, std::string_view text, Pump& pump) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(line, text.data() + done, std::min<size_t>(text.size() - done, 4096));
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    }
    pump.step(n > 0 ? 0 : 1);
  }
}

// The station file veska starts from, in `dir`.
void write_station_file(const std::filesystem::path& dir) {
  std::ofstream out(dir / "VESKA.MSG");
  out << "1\n2\nQX0TST\nSAM\nTESTVILLE\n"
      << (dir / "LOG.DAT").string() << "\n"
      << "CQ CQ CQ DE QX0TST QX0TST\nQRZ? QRZ? DE QX0TST\n"
      << (dir / "EQUIP.TXT").string() << "\n"
      << (dir / "SAVE.TXT").string() << "\n";
}

pid_t start_veska(const char* veska, const std::filesystem::path& dir, const Pty& com1, const Pty& com2,
                  int& terminal) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, &size);
  if (pid != 0) return pid;
  if (::chdir(dir.c_str()) != 0) ::_exit(127);
  ::setenv("TERM", "xterm-256color", 1);
  ::setenv("VESKA_COM1", com1.slave_path.c_str(), 1);
  ::setenv("VESKA_COM2", com2.slave_path.c_str(), 1);
  ::setenv("VESKA_PRN", (dir / "PRINTER.TXT").c_str(), 1);
  ::execl(veska, veska, static_cast<char*>(nullptr));
  ::_exit(127);
}

// Waits for veska to end; true when it ended by itself with status 0.
bool wait_for_end(pid_t pid, Pump& pump, Clock::duration how_long) {
  const auto until = Clock::now() + how_long;
  while (Clock::now() < until) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    pump.step(10);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: veska-pgo-train VESKA [MEGABYTES]\n");
    return 0;
  }
  const double megabytes = argc > 2 ? std::atof(argv[2]) : 6.0;
  ::signal(SIGPIPE, SIG_IGN);

  std::error_code error;
  std::string dir_template = (std::filesystem::temp_directory_path(error) / "veska-pgo-train-XXXXXX").string();
  if (error || ::mkdtemp(dir_template.data()) == nullptr) {
    std::fprintf(stderr, "veska-pgo-train: no temporary directory; veska is built without a profile\n");
    return 0;
  }
  const std::filesystem::path dir = dir_template;
  write_station_file(dir);

  Pty com1, com2;
  int terminal = -1;
  pid_t pid = -1;
  if (open_pty(com1) && open_pty(com2)) pid = start_veska(argv[1], dir, com1, com2, terminal);
  bool trained = false;
  if (pid > 0) {
    Pump pump(terminal, com1.master, com2.master);
    pump.run_for(1500ms);  // the start-up prompt
    (void)!::write(terminal, " ", 1);
    pump.run_for(1500ms);  // the devices' start commands, the main screen
    const size_t bytes = static_cast<size_t>(megabytes * 1e6);
    write_flood(com1.master, flood::crlf_lines(flood::received_text(bytes * 9 / 10, 20, 70)), pump);
    write_flood(com1.master, flood::crlf_lines(flood::received_text(bytes / 10, 1, 12)), pump);
    pump.run_for(1500ms);  // what is still on its way
    static constexpr char kAltF10[] = "\x1b[21;3~";
    (void)!::write(terminal, kAltF10, sizeof kAltF10 - 1);
    trained = wait_for_end(pid, pump, 10s);
  }
  std::filesystem::remove_all(dir, error);
  if (trained) {
    std::printf("veska-pgo-train: veska ran a %.1f MB flood\n", megabytes);
  } else {
    std::fprintf(stderr, "veska-pgo-train: the training run failed; veska is built without a full profile\n");
  }
  return 0;
}
