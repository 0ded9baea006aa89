// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Received text at the PK-232's real rate, 1,200 baud (ten bits a
// character, 120 characters a second, one at a time, lines ended by CR LF):
// the bytes each program writes to its terminal per received character, and
// how long a character takes from the line to the terminal. Over SSH, a
// serial console or a slow link every one of those bytes counts. veska runs
// in a terminal with left and right margins (as xterm) and in one without
// (as GNOME Terminal, tmux, the Linux console), beside picocom and minicom,
// in rounds that take the programs in turn, so that all meet the same load.
// Two texts: lines of 20 to 70 characters, and lines of 1 to 12, which make
// the receive pane scroll some 15 times a second.
//
// The delay is measured on a marker, '~', that every tenth character of the
// text is and that no program writes otherwise: from its write to the line
// to its arrival at the terminal.
//
//   veska-line-rate-bench [seconds] [rounds]   (default 10 s of each text, 3 rounds)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "flood_support.h"
#include "harness/terminal.h"
#include "programs.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using bench::Program;
using bench::Spread;
using bench::spread_of;

constexpr auto kCharTime = std::chrono::microseconds(10'000'000 / 1200);
constexpr char kMarker = '~';
constexpr double kTargetDelayMs = 20.0;

struct Text {
  const char* name;
  int min_line, max_line;
  double target_margins, target_no_margins;  // bytes per character for veska
};
constexpr Text kTexts[] = {{"lines of 20-70", 20, 70, 2.0, 2.5}, {"lines of 1-12", 1, 12, 3.0, 4.5}};

struct Result {
  double bytes_per_char = 0;
  double p99_ms = 0;
  double max_ms = 0;
  size_t markers = 0;  // seen at the terminal, of those sent
  size_t sent = 0;
};

// The benchmark's text: lines ended by CR LF, every tenth character the marker.
std::string line_text(size_t chars, const Text& t) {
  std::string out = flood::crlf_lines(flood::received_text(chars, t.min_line, t.max_line));
  size_t printable = 0;
  for (char& c : out)
    if (c != '\r' && c != '\n' && ++printable % 10 == 0) c = kMarker;
  return out;
}

// Markers that have arrived since `scan`, each matched with the oldest one
// sent and not yet seen.
void collect(const std::string& out, size_t* scan, std::deque<Clock::time_point>* pending,
             std::vector<double>* delays) {
  const Clock::time_point now = Clock::now();
  for (size_t pos; (pos = out.find(kMarker, *scan)) != std::string::npos; *scan = pos + 1) {
    if (pending->empty()) continue;
    delays->push_back(std::chrono::duration<double, std::milli>(now - pending->front()).count());
    pending->pop_front();
  }
  *scan = out.size();
}

std::optional<Result> measure(Program program, const std::string& path, const std::string& text) {
  bench::Session session(program, path);
  if (!session.ready()) return std::nullopt;
  harness::Terminal& term = session.term();
  const size_t before = term.output().size();
  size_t scan = before;
  std::deque<Clock::time_point> pending;
  std::vector<double> delays;
  Result r;
  const Clock::time_point start = Clock::now();
  for (size_t i = 0; i < text.size(); ++i) {
    const Clock::time_point due = start + kCharTime * static_cast<long>(i);
    for (Clock::time_point now; (now = Clock::now()) < due;) {
      const auto wait = std::chrono::duration_cast<harness::Duration>(due - now);
      if (term.pump_wait(std::max(wait, harness::Duration(0)))) collect(term.output(), &scan, &pending, &delays);
    }
    flood::write_all(session.line_fd(), text.substr(i, 1), term);
    if (text[i] == kMarker) {
      pending.push_back(Clock::now());
      ++r.sent;
    }
    term.pump();
    collect(term.output(), &scan, &pending, &delays);
  }
  const Clock::time_point end = Clock::now() + 300ms;  // the last frame
  while (Clock::now() < end)
    if (term.pump_wait(10ms)) collect(term.output(), &scan, &pending, &delays);
  r.bytes_per_char = static_cast<double>(term.output().size() - before) / static_cast<double>(text.size());
  r.markers = delays.size();
  std::sort(delays.begin(), delays.end());
  if (!delays.empty()) {
    r.p99_ms = delays[std::min(delays.size() - 1, delays.size() * 99 / 100)];
    r.max_ms = delays.back();
  }
  if (!session.end()) std::fprintf(stderr, "veska did not end cleanly on Alt-F10\n");
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const size_t chars = static_cast<size_t>(seconds) * 120;

  std::vector<std::pair<Program, std::string>> programs = {{Program::veska_margins, ""},
                                                           {Program::veska_no_margins, ""}};
  for (auto [program, name] : {std::pair{Program::picocom, "picocom"}, std::pair{Program::minicom, "minicom"}}) {
    const std::string path = bench::find_on_path(name);
    if (path.empty()) std::printf("%s is not on PATH: left out (apt-get install %s)\n", name, name);
    else programs.emplace_back(program, path);
  }

  // (text, program) -> each round's result
  std::map<std::pair<int, Program>, std::vector<Result>> results;
  for (int round = 1; round <= rounds; ++round) {
    for (int t = 0; t < 2; ++t) {
      const std::string text = line_text(chars, kTexts[t]);
      for (const auto& [program, path] : programs) {
        const auto r = measure(program, path, text);
        if (!r) {
          std::fprintf(stderr, "%s did not start\n", bench::name_of(program));
          return 2;
        }
        std::printf("round %d, %-15s %-19s %5.2f bytes per char, delay p99 %5.1f ms (max %5.1f), %zu/%zu markers\n",
                    round, kTexts[t].name, bench::name_of(program), r->bytes_per_char, r->p99_ms, r->max_ms, r->markers,
                    r->sent);
        std::fflush(stdout);
        results[{t, program}].push_back(*r);
      }
    }
  }

  bool met = true;
  std::printf("\nmedians of %d rounds (lowest-highest), %d s of text at 1200 baud each:\n", rounds, seconds);
  for (int t = 0; t < 2; ++t) {
    for (const auto& [program, path] : programs) {
      std::vector<double> bytes, p99;
      for (const Result& r : results[{t, program}]) {
        bytes.push_back(r.bytes_per_char);
        p99.push_back(r.p99_ms);
      }
      const Spread b = spread_of(bytes), d = spread_of(p99);
      std::printf("%-15s %-19s %5.2f (%.2f-%.2f) bytes per char, delay p99 %5.1f ms (%.1f-%.1f)\n", kTexts[t].name,
                  bench::name_of(program), b.median, b.low, b.high, d.median, d.low, d.high);
      if (program == Program::veska_margins) met = met && b.median <= kTexts[t].target_margins;
      if (program == Program::veska_no_margins) met = met && b.median <= kTexts[t].target_no_margins;
      if (program == Program::veska_margins || program == Program::veska_no_margins)
        met = met && d.median <= kTargetDelayMs;
    }
  }
  std::printf(
      "targets for veska: at most %.1f and %.1f bytes per char with margins, %.1f and %.1f without; "
      "delay p99 at most %.0f ms\n",
      kTexts[0].target_margins, kTexts[1].target_margins, kTexts[0].target_no_margins, kTexts[1].target_no_margins,
      kTargetDelayMs);
  return met ? 0 : 1;
}
