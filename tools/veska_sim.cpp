// veska-sim: a simulated PK-232 or TS-440 behind a pseudo-terminal, for any
// serial program (VESKA itself, a terminal, a rig-control library).
//
//   veska-sim pk232|ts440 [--seed N] [--speed F] [--baud N]
//
// It creates a pseudo-terminal, prints the path of its serial side on one
// line of standard output, and serves the device there until SIGTERM or
// SIGINT ends it (exit status 0).
//
//   --seed N   repeats a run exactly: the band's stations, their names and
//              timing all follow from it. Default: VESKA_SIM_SEED, else
//              a seed from the clock.
//   --speed F  divides every time on the simulated air (characters, the
//              band station's pauses) by F; 1 is real time.
//   --baud N   the line's speed, which paces the bytes both ways. Default:
//              1200 for the PK-232, 4800 for the TS-440.
//
// Inside VESKA the same devices are COM-port backends:
// VESKA_COM1=sim:pk232?seed=7&speed=1 and VESKA_COM2=sim:ts440.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "sim/paced_line.h"
#include "sim/sim_options.h"

namespace {

volatile sig_atomic_t g_stop = 0;
void on_stop_signal(int) { g_stop = 1; }

const char kUsage[] = "usage: veska-sim pk232|ts440 [--seed N] [--speed F] [--baud N]\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// A usage error is one line on standard error, status 2.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "veska-sim: %s (veska-sim --help shows the usage)\n", message.c_str());
  return 2;
}

void print_help() {
  std::fputs(kUsage, stdout);
  std::fputs(
      "A simulated PK-232 or TS-440 behind a pseudo-terminal: prints the path\n"
      "of the pseudo-terminal and serves the device there until SIGTERM or SIGINT.\n\n"
      "  --seed N   repeats a run exactly (default: VESKA_SIM_SEED, else the clock)\n"
      "  --speed F  divides every time on the simulated air by F (0.1 to 1000)\n"
      "  --baud N   the line's speed (default 1200 for the PK-232, 4800 for the TS-440)\n"
      "  --help     shows this help; --version shows the version\n\n"
      "See veska-sim(1).\n",
      stdout);
}

// --help and --version answer wherever they stand, before anything else.
std::optional<int> answer_help_or_version(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      print_help();
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-V") == 0) {
      std::puts("veska-sim " VESKA_VERSION);
      return 0;
    }
  }
  return std::nullopt;
}

struct Pty {
  int master = -1;
  int slave = -1;  // held open so the line stays up while no client has it
  std::string path;
};

bool open_pty(Pty& pty) {
  pty.master = posix_openpt(O_RDWR | O_NOCTTY);
  if (pty.master < 0 || grantpt(pty.master) != 0 || unlockpt(pty.master) != 0) return false;
  const char* name = ptsname(pty.master);
  if (name == nullptr) return false;
  pty.path = name;
  pty.slave = ::open(name, O_RDWR | O_NOCTTY);
  if (pty.slave < 0) return false;
  termios raw{};
  if (tcgetattr(pty.slave, &raw) == 0) {
    cfmakeraw(&raw);
    tcsetattr(pty.slave, TCSANOW, &raw);
  }
  fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
  return true;
}

void install_signals(sigset_t& wait_mask) {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // Blocked except inside ppoll, so a signal can never slip in between the
  // check of g_stop and the wait.
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGINT);
  sigprocmask(SIG_BLOCK, &block, &wait_mask);
  sigdelset(&wait_mask, SIGTERM);
  sigdelset(&wait_mask, SIGINT);
}

// Keeps at most this much output for a client that does not read.
constexpr size_t kMaxPending = 64 * 1024;

int serve(sim::PacedLine& line, const Pty& pty, const sigset_t& wait_mask) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  auto now = [&] { return std::chrono::duration_cast<sim::Time>(Clock::now() - start); };
  std::string pending;
  while (!g_stop) {
    line.advance(now());
    while (auto byte = line.take()) pending.push_back(static_cast<char>(*byte));
    if (pending.size() > kMaxPending) pending.erase(0, pending.size() - kMaxPending);
    if (!pending.empty()) {
      ssize_t n = ::write(pty.master, pending.data(), pending.size());
      if (n > 0) pending.erase(0, static_cast<size_t>(n));
    }

    sim::Time wait = line.deadline() - now();
    if (line.deadline() == sim::kNever) wait = std::chrono::seconds(1);
    if (wait < sim::Time(0)) wait = sim::Time(0);
    if (wait > std::chrono::seconds(1)) wait = std::chrono::seconds(1);
    timespec timeout{static_cast<time_t>(wait.count() / 1'000'000), static_cast<long>(wait.count() % 1'000'000) * 1000};
    pollfd fd{pty.master, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0};
    int ready = ppoll(&fd, 1, &timeout, &wait_mask);
    if (ready < 0 && errno != EINTR) {
      std::perror("veska-sim: poll");
      return 1;
    }
    if (ready > 0 && (fd.revents & POLLIN)) {
      unsigned char buffer[256];
      ssize_t n = ::read(pty.master, buffer, sizeof buffer);
      line.advance(now());
      for (ssize_t i = 0; i < n; ++i) line.send(buffer[i]);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::optional<int> status = answer_help_or_version(argc, argv)) return *status;
  if (argc < 2) return usage();
  std::string error;
  std::optional<sim::SimOptions> options = sim::parse_sim_options(argv[1], error);
  if (!options || std::strchr(argv[1], '?') != nullptr)
    return usage_error(error.empty() ? "options go after the device name" : error);
  long baud = 0;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg != "--baud" && arg != "--seed" && arg != "--speed")
      return usage_error(arg.rfind("-", 0) == 0 ? "unknown option '" + arg + "'" : "unexpected argument '" + arg + "'");
    if (i + 1 >= argc) return usage_error("option '" + arg + "' needs a value");
    std::string value = argv[++i];
    if (arg == "--baud") {
      baud = std::strtol(value.c_str(), nullptr, 10);
      if (baud < 50 || baud > 115200) return usage_error("baud must be from 50 to 115200: " + value);
    } else if (!sim::apply_sim_option(*options, arg.substr(2), value, error)) {
      return usage_error(error);
    }
  }

  std::unique_ptr<sim::Device> device = sim::make_device(*options);
  sim::PacedLine line(*device);
  if (baud != 0) line.set_speed(baud);

  Pty pty;
  if (!open_pty(pty)) {
    std::perror("veska-sim: pseudo-terminal");
    return 1;
  }
  sigset_t wait_mask;
  install_signals(wait_mask);
  std::printf("%s\n", pty.path.c_str());
  std::fflush(stdout);

  int status = serve(line, pty, wait_mask);
  ::close(pty.slave);
  ::close(pty.master);
  return status;
}
