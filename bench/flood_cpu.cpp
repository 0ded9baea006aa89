// CPU cost of received text: a flood of printable text, written into a
// pseudo-terminal as fast as the line takes it, through veska's COM1 and
// onto its receive pane; and the same flood through picocom, the plainest
// terminal program there is, as the yardstick. Both run in a terminal
// read through the harness's emulator. Reports each one's CPU time (user
// plus system, from /proc/<pid>/stat) per received byte, and their ratio.
//
//   veska-flood-cpu-bench [megabytes] [runs]     (default 8 MB, median of 5)
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "flood_support.h"
#include "harness/terminal.h"

namespace {

using namespace std::chrono_literals;

constexpr double kTargetRatio = 1.5;
// Lower case never occurs in the flood's text, so this shows only at its end.
constexpr std::string_view kEndMark = "end of flood";

struct Run {
  double cpu = 0;   // seconds of CPU the program used for the flood
  double wall = 0;  // seconds from the first byte written to the end mark shown
};

std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    struct stat st{};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return "";
}

// Writes the flood into `line`, keeps reading `term`, and times the program
// in `term` until the end mark shows on its screen.
std::optional<Run> flood_through(harness::Terminal& term, int line, const std::string& text) {
  const pid_t pid = term.pid();
  const auto wall_start = std::chrono::steady_clock::now();
  const double cpu_start = bench::cpu_seconds(pid);
  flood::write_all(line, text, term);
  if (!term.wait_for_text(kEndMark, 120s)) return std::nullopt;
  Run run;
  run.cpu = bench::cpu_seconds(pid) - cpu_start;
  run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  return run;
}

std::optional<Run> veska_run(const std::string& text) {
  harness::Station station;
  station.start_ready();
  station.term().settle(300ms);
  auto run = flood_through(station.term(), station.pk232.master_fd(), text);
  if (station.exit() != 0) {
    std::fprintf(stderr, "veska did not end cleanly on Alt-F10\n");
    return std::nullopt;
  }
  return run;
}

// A pseudo-terminal master reports a hang-up until its slave is opened.
bool wait_until_opened(const harness::PtyDevice& device) {
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{device.master_fd(), POLLOUT, 0};
    if (::poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP)) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

std::optional<Run> picocom_run(const std::string& picocom, const std::string& text) {
  harness::PtyDevice device;
  harness::ProgramOptions options;
  options.argv = {picocom, "-b", "1200", "--noreset", "--quiet", device.path()};
  harness::Terminal term(options);
  if (!wait_until_opened(device)) {
    std::fprintf(stderr, "picocom did not open %s\n", device.path().c_str());
    return std::nullopt;
  }
  term.settle(300ms);
  auto run = flood_through(term, device.master_fd(), text);
  term.send("\x01\x18");  // C-a C-x: leave picocom
  term.wait_exit(2000ms);
  return run;
}

double us_per_byte(const Run& run, size_t bytes) { return run.cpu * 1e6 / static_cast<double>(bytes); }

// The median of `runs`, each one shown: the cost of one program varies
// from run to run with how the scheduler batches its reads.
template <typename Measure>
std::optional<Run> median_of(const char* name, int runs, size_t bytes, Measure measure) {
  std::vector<Run> all;
  std::printf("%-8s", name);
  for (int i = 0; i < runs; ++i) {
    auto run = measure();
    if (!run) return std::nullopt;
    all.push_back(*run);
    std::printf(" %.3f", us_per_byte(*run, bytes));
    std::fflush(stdout);
  }
  std::printf(" us per byte\n");
  std::sort(all.begin(), all.end(), [](const Run& a, const Run& b) { return a.cpu < b.cpu; });
  return all[all.size() / 2];
}

void print_run(const char* name, const Run& run, size_t bytes) {
  std::printf("%-8s %.2f MB in %.2f s (%.0f kB/s), %.3f s of CPU: %.3f us per byte\n", name,
              static_cast<double>(bytes) / 1e6, run.wall, static_cast<double>(bytes) / run.wall / 1e3, run.cpu,
              us_per_byte(run, bytes));
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 8.0;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string text =
      flood::received_text(static_cast<size_t>(megabytes * 1e6), 20, 70) + std::string(kEndMark) + "\n";

  const std::string picocom = find_on_path("picocom");
  if (picocom.empty()) {
    std::fprintf(stderr,
                 "picocom is not on PATH; it is the yardstick of this benchmark.\n"
                 "Install it, e.g. \"apt-get install picocom\" (Debian, Ubuntu) or \"dnf install picocom\".\n");
    return 3;
  }

  const auto veska = median_of("veska", runs, text.size(), [&] { return veska_run(text); });
  if (!veska) {
    std::fprintf(stderr, "veska never showed the end of the flood: text was lost or it stalled\n");
    return 2;
  }
  const auto yardstick = median_of("picocom", runs, text.size(), [&] { return picocom_run(picocom, text); });
  if (!yardstick) {
    std::fprintf(stderr, "picocom never showed the end of the flood\n");
    return 2;
  }

  print_run("veska", *veska, text.size());
  print_run("picocom", *yardstick, text.size());
  const double ratio = us_per_byte(*veska, text.size()) / us_per_byte(*yardstick, text.size());
  std::printf("veska / picocom: %.2f (target at most %.1f), median of %d runs\n", ratio, kTargetRatio, runs);
  return ratio <= kTargetRatio ? 0 : 1;
}
