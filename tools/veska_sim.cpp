// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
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
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "host/events.h"
#include "host/signals.h"
#include "lines/pty_bridge.h"
#include "sim/backends.h"
#include "sim/sim_options.h"

namespace {

// Set at a safe point after the signal, never inside its handler.
bool g_stop = false;
void on_stop_signal(int) { g_stop = true; }

// SIGTERM and SIGINT end the service with status 0 from the first safe
// point on; a hang-up keeps its default action.
void take_stop_signals() {
  host::on_termination_signal(on_stop_signal);
  std::signal(SIGHUP, SIG_DFL);
  std::signal(SIGPIPE, SIG_IGN);
}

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

// Serves until SIGTERM or SIGINT.
void serve() {
  while (!g_stop) host::wait_for_events(host::Clock::time_point::max());
}

}  // namespace

int main(int argc, char** argv) {
  if (std::optional<int> status = answer_help_or_version(argc, argv)) return *status;
  if (argc < 2) return usage();
  std::string error;
  sim::SimOptions options;
  if (!sim::parse_sim_options(argv[1], options, error) || std::strchr(argv[1], '?') != nullptr)
    return usage_error(error.empty() ? "options go after the device name" : error);
  long baud = 0;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg != "--baud" && arg != "--seed" && arg != "--speed")
      return usage_error(arg.rfind('-', 0) == 0 ? "unknown option '" + arg + "'" : "unexpected argument '" + arg + "'");
    if (i + 1 >= argc) return usage_error("option '" + arg + "' needs a value");
    std::string value = argv[++i];
    if (arg == "--baud") {
      baud = std::strtol(value.c_str(), nullptr, 10);
      if (baud < 50 || baud > 115200) return usage_error("baud must be from 50 to 115200: " + value);
    } else if (!sim::apply_sim_option(options, arg.substr(2), value, error)) {
      return usage_error(error);
    }
  }

  std::unique_ptr<lines::LineBackend> device = sim::make_sim_line(options);
  if (!device->open(error)) {
    std::fprintf(stderr, "veska-sim: %s\n", error.c_str());
    return 1;
  }
  if (baud != 0) device->configure(lines::LineSettings{baud, 8, 'N', 1});

  lines::PtyBridge pty(*device);
  if (!pty.open(error)) {
    std::fprintf(stderr, "veska-sim: %s\n", error.c_str());
    return 1;
  }
  take_stop_signals();  // before the path: a client may stop us once it has it
  std::printf("%s\n", pty.path().c_str());
  std::fflush(stdout);

  serve();
  pty.close();
  device->close();
  return 0;
}
