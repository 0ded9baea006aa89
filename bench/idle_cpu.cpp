// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Idle CPU of a running station: veska in a terminal with pseudo-terminals
// on COM1 and COM2, started and left alone. Reports the CPU time it uses
// per second of wall time, from /proc/<pid>/stat.
//
//   veska-idle-bench [seconds]      (default 5)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "harness/terminal.h"
#include "proc_cpu.h"

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  harness::Station station;
  station.start_ready();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let start-up drawing finish

  const pid_t pid = station.term().pid();
  const auto wall_start = std::chrono::steady_clock::now();
  const double cpu_start = bench::cpu_seconds(pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  station.term().pump();
  const double cpu_used = bench::cpu_seconds(pid) - cpu_start;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();

  const double ms_per_second = cpu_used * 1000.0 / wall;
  std::printf("idle for %.1f s: %.1f ms of CPU per second (%.2f %% of one core)\n", wall, ms_per_second,
              ms_per_second / 10.0);
  const int status = station.exit();
  if (status != 0) {
    std::fprintf(stderr, "veska ended with status %d\n", status);
    return 2;
  }
  // An idle station should sleep in its wait: allow 1 % of a core for the
  // clock tick and the tick granularity of /proc.
  return ms_per_second <= 10.0 ? 0 : 1;
}
