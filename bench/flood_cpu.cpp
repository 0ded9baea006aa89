// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// CPU cost of received text: a flood of printable text in lines ended by CR LF, written into a
// pseudo-terminal as fast as the line takes it, through veska's COM1 and
// onto its receive pane; and the same flood through picocom, the plainest
// terminal program there is, as the yardstick, and through minicom. All run
// in a terminal read through the harness's emulator, in rounds that take
// the programs in turn, so that all meet the same load on the machine.
// Reports each one's CPU time (user plus system, from /proc/<pid>/stat) per
// received byte, veska's ratio to picocom in each round, the longest the
// terminal went without output during the flood (veska draws while it
// lasts), and each program's peak resident memory (VmHWM).
//
//   veska-flood-cpu-bench [megabytes] [rounds]     (default 8 MB, 5 rounds)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "flood_support.h"
#include "harness/terminal.h"
#include "proc_cpu.h"
#include "programs.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using bench::Program;
using bench::Spread;
using bench::spread_of;

constexpr double kTargetRatio = 1.5;
constexpr double kTargetGapMs = 40.0;
// Lower case never occurs in the flood's text, so this shows only at its end.
constexpr std::string_view kEndMark = "end of flood";

struct Run {
  double us_per_byte = 0;
  double wall = 0;  // seconds from the first byte written to the end mark shown
  double gap_ms = 0;  // the longest time without terminal output meanwhile
  long peak_kb = -1;  // VmHWM at the end
};

// Writes all of `text` into the line as fast as it takes it, reading the
// terminal meanwhile and noting the longest pause in what it receives.
double write_watching(int fd, std::string_view text, harness::Terminal& term) {
  Clock::time_point last_output = Clock::now();
  double longest = 0;
  size_t seen = term.output().size();
  auto watch = [&] {
    const Clock::time_point now = Clock::now();
    if (term.output().size() != seen) {
      longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last_output).count());
      last_output = now;
      seen = term.output().size();
    }
  };
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, std::min<size_t>(text.size() - done, 4096));
    if (n > 0) done += static_cast<size_t>(n);
    else if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    term.pump();
    watch();
    if (n <= 0) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 1);
    }
  }
  return longest;
}

std::optional<Run> flood_through(Program program, const std::string& path, const std::string& text) {
  bench::Session session(program, path);
  if (!session.ready()) return std::nullopt;
  const pid_t pid = session.pid();
  const double cpu_start = bench::cpu_seconds(pid);
  const auto wall_start = Clock::now();
  Run run;
  run.gap_ms = write_watching(session.line_fd(), text, session.term());
  if (!session.term().wait_for_text(kEndMark, 120s)) return std::nullopt;
  run.us_per_byte = (bench::cpu_seconds(pid) - cpu_start) * 1e6 / static_cast<double>(text.size());
  run.wall = std::chrono::duration<double>(Clock::now() - wall_start).count();
  run.peak_kb = bench::peak_resident_kb(pid);
  if (!session.end()) std::fprintf(stderr, "veska did not end cleanly on Alt-F10\n");
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 8.0;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string text = flood::crlf_lines(flood::received_text(static_cast<size_t>(megabytes * 1e6), 20, 70) +
                                             std::string(kEndMark) + "\n");

  std::vector<std::pair<Program, std::string>> programs = {{Program::veska_margins, ""}};
  for (const char* name : {"picocom", "minicom"}) {
    const std::string path = bench::find_on_path(name);
    if (path.empty()) {
      std::fprintf(stderr,
                   "%s is not on PATH; it is a yardstick of this benchmark.\n"
                   "Install it, e.g. \"apt-get install %s\" (Debian, Ubuntu).\n",
                   name, name);
      return 3;
    }
    programs.emplace_back(name[0] == 'p' ? Program::picocom : Program::minicom, path);
  }

  std::vector<std::vector<Run>> runs(programs.size());
  std::vector<double> ratios, minicom_ratios;
  for (int round = 1; round <= rounds; ++round) {
    std::printf("round %d:", round);
    for (size_t p = 0; p < programs.size(); ++p) {
      const auto run = flood_through(programs[p].first, programs[p].second, text);
      if (!run) {
        std::fprintf(stderr, "\n%s never showed the end of the flood: text was lost or it stalled\n",
                     bench::name_of(programs[p].first));
        return 2;
      }
      runs[p].push_back(*run);
      std::printf("  %s %.3f us/byte", bench::name_of(programs[p].first), run->us_per_byte);
      std::fflush(stdout);
    }
    ratios.push_back(runs[0].back().us_per_byte / runs[1].back().us_per_byte);
    minicom_ratios.push_back(runs[2].back().us_per_byte / runs[1].back().us_per_byte);
    std::printf("  ratio %.2f (longest pause in veska's output %.0f ms)\n", ratios.back(), runs[0].back().gap_ms);
  }

  std::printf("\n%.1f MB, medians of %d rounds (lowest-highest):\n", megabytes, rounds);
  for (size_t p = 0; p < programs.size(); ++p) {
    std::vector<double> cost, wall, gap, peak;
    for (const Run& r : runs[p]) {
      cost.push_back(r.us_per_byte);
      wall.push_back(r.wall);
      gap.push_back(r.gap_ms);
      peak.push_back(static_cast<double>(r.peak_kb) / 1024.0);
    }
    const Spread c = spread_of(cost), w = spread_of(wall), g = spread_of(gap), m = spread_of(peak);
    std::printf("%-16s %.3f us per byte (%.3f-%.3f), %.2f s, longest pause %.0f ms (%.0f-%.0f), VmHWM %.1f MB\n",
                bench::name_of(programs[p].first), c.median, c.low, c.high, w.median, g.median, g.low, g.high, m.high);
  }
  const Spread r = spread_of(ratios), mr = spread_of(minicom_ratios);
  std::printf("veska / picocom: %.2f (%.2f-%.2f over the rounds; target at most %.1f)\n", r.median, r.low, r.high,
              kTargetRatio);
  std::printf("minicom / picocom: %.2f (%.2f-%.2f)\n", mr.median, mr.low, mr.high);
  std::vector<double> gaps;
  for (const Run& run : runs[0]) gaps.push_back(run.gap_ms);
  const bool drawn = spread_of(gaps).high <= kTargetGapMs;
  std::printf("veska's screen during the flood: longest pause %.0f ms (target at most %.0f)\n", spread_of(gaps).high,
              kTargetGapMs);
  return r.median <= kTargetRatio && drawn ? 0 : 1;
}
