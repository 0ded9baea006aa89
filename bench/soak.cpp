// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The soak: a real veska (build it with the sanitizers) for N minutes with
// random bytes of all 256 values on both of its lines and random keys into
// every dialogue, with a terminal resized now and then. It reports:
//   - a crash: veska ending by a signal or with a status other than that of
//     an exit the random keys asked for (Alt-F10 can be typed at random; the
//     station is then started again), and every sanitizer report;
//   - a hang: every 20 s the random input pauses, Escape, "A" and "H" close
//     any dialogue, and Alt-F8 must then switch PRINT within 5 s (keys act) and
//     the TIME field must show the minute of the wall clock (the clock moves);
//   - resident memory of each veska at its start and its end, and the peak.
//
//   veska-soak [minutes] [seed]      (default 2 minutes, seed 1)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "harness/terminal.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace keys = harness::keys;

constexpr auto kProbeEvery = 20s;
constexpr auto kStep = 10ms;

struct Findings {
  int crashes = 0;
  int hangs = 0;
  int sanitizer_reports = 0;
  int restarts = 0;
  long probes = 0;
  long keys = 0;
  long line_bytes = 0;
  long rss_start_kb = 0, rss_end_kb = 0, rss_peak_kb = 0;
};

std::string inherited(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::string(value) + ":" : "";
}

long resident_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

std::string utc_minute(std::time_t t) {
  char text[8];
  std::strftime(text, sizeof text, "%H:%MZ", std::gmtime(&t));
  return text;
}

// Every key the operator could press, and then some.
std::vector<std::string> key_set() {
  std::vector<std::string> set;
  for (int n = 1; n <= 10; ++n) {
    set.push_back(keys::F(n));
    set.push_back(keys::ShiftF(n));
    set.push_back(keys::CtrlF(n));
    if (n != 10) set.push_back(keys::AltF(n));  // Alt-F10 only now and then, below
  }
  for (auto k : {keys::kUp, keys::kDown, keys::kPgUp, keys::kPgDn, keys::kEnter, keys::kEscape, keys::kBackspace})
    set.emplace_back(k);
  // No lone "a": Escape, "a" and "0" are Alt-F10 (the prefix keys).
  for (const char* s : {"A", "E", "R", "e", "r", "1", "5", "9", "0", "QX0ABC", "14085.000", "\r"}) set.emplace_back(s);
  return set;
}

class Soak {
 public:
  Soak(unsigned seed, const std::string& reports) : rng_(seed), reports_(reports), keys_(key_set()) {}

  void start() {
    harness::StationOptions options;
    // The caller's options come first (quarantine_size_mb=1, say, to see
    // memory as an unsanitized veska would use it); the report files last.
    options.env["ASAN_OPTIONS"] =
        inherited("ASAN_OPTIONS") + "detect_leaks=1:abort_on_error=1:log_path=" + reports_ + "/asan";
    options.env["UBSAN_OPTIONS"] =
        inherited("UBSAN_OPTIONS") + "print_stacktrace=1:halt_on_error=1:log_path=" + reports_ + "/ubsan";
    station_ = std::make_unique<harness::Station>(options);
    station_->start_ready();
    for (int fd : {station_->pk232.master_fd(), station_->ts440.master_fd()})
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }

  harness::Station& station() { return *station_; }

  // One step of random input: bytes on both lines, maybe a key, maybe a
  // burst of resizes.
  void step(Findings& f) {
    line_noise(station_->pk232, 48, f);
    line_noise(station_->ts440, 24, f);
    const int roll = pick(1000);
    if (roll < 300) send_key(keys_[pick(static_cast<int>(keys_.size()))], f);
    else if (roll < 340) send_key(random_bytes(1 + pick(6)), f);  // raw bytes, escape sequences among them
    else if (roll == 998) resize_storm();
    else if (roll == 999 && pick(30) == 0) send_key(keys::AltF(10), f);  // about once in five minutes
    station_->term().pump();
  }

  // Closes whatever dialogue is open; true when keys then act in the main
  // loop (Alt-F8 switches PRINT) and the clock shows the wall clock's minute.
  bool probe(std::string* why) {
    auto& t = station_->term();
    for (int attempt = 0; attempt < 4; ++attempt) {
      for (int i = 0; i < 4; ++i) {
        t.send(keys::kEscape);
        t.settle(120ms, 1000ms);
        // "A" answers END/ABORT and REDO/ABORT, "H" the packet band question.
        for (const char* answer : {"A", "H"}) {
          t.send(answer);
          t.settle(60ms, 1000ms);
        }
      }
      const std::string before = t.text_at(58, 2, 3);
      t.send(keys::AltF(8));
      const auto until = Clock::now() + 5s;
      while (Clock::now() < until && t.text_at(58, 2, 3) == before) t.settle(50ms, 200ms);
      if (t.text_at(58, 2, 3) == before) continue;  // still in a dialogue, or no key acted
      const std::time_t now = std::time(nullptr);
      const std::string shown = t.text_at(74, 2, 6);
      if (shown == utc_minute(now) || shown == utc_minute(now - 60)) return true;
      *why = "the clock shows " + shown + " at " + utc_minute(now);
      return false;
    }
    *why = "keys no longer act:\n" + t.screen_text();
    return false;
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  std::string random_bytes(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(pick(256));
    return s;
  }

  void line_noise(harness::PtyDevice& line, int most, Findings& f) {
    const std::string bytes = random_bytes(pick(most + 1));
    const ssize_t n = ::write(line.master_fd(), bytes.data(), bytes.size());  // a full line drops the rest
    if (n > 0) f.line_bytes += n;
    line.received();
    line.clear();
  }

  // A lone Escape is left alone long enough to be one (50 ms): followed at
  // once by a key it would make that key's Alt form, and Escape F10 would
  // end the station as often as not.
  void send_key(const std::string& key, Findings& f) {
    station_->term().send(key);
    if (key == keys::kEscape) std::this_thread::sleep_for(80ms);
    ++f.keys;
  }

  void resize_storm() {
    auto& t = station_->term();
    for (int i = 0; i < 8; ++i) t.resize(20 + pick(15), 60 + pick(60));
    t.resize(25, 80);
  }

  std::mt19937 rng_;
  std::string reports_;
  std::vector<std::string> keys_;
  std::unique_ptr<harness::Station> station_;
};

int count_reports(const std::string& dir) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::printf("sanitizer report %s:\n", entry.path().filename().c_str());
    std::ifstream in(entry.path());
    std::string line;
    for (int i = 0; i < 40 && std::getline(in, line); ++i) std::printf("  %s\n", line.c_str());
    ++n;
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const double minutes = argc > 1 ? std::atof(argv[1]) : 2.0;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 1u;
  harness::TempDir reports;
  Findings f;
  Soak soak(seed, reports.path());
  soak.start();
  f.rss_start_kb = f.rss_peak_kb = resident_kb(soak.station().term().pid());

  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(minutes * 60));
  auto next_probe = start + kProbeEvery;
  auto next_report = start + 60s;
  auto instance_start = start;
  long instance_start_kb = f.rss_start_kb, instance_last_kb = f.rss_start_kb;
  while (Clock::now() < end) {
    soak.step(f);
    std::this_thread::sleep_for(kStep);
    auto& t = soak.station().term();
    if (!t.running()) {
      const int status = t.wait_exit(1000ms);
      std::printf("veska %d: resident %ld kB at its start, %ld kB last seen, over %.0f s\n", f.restarts + f.crashes + 1,
                  instance_start_kb, instance_last_kb,
                  std::chrono::duration<double>(Clock::now() - instance_start).count());
      if (status == 0) {
        ++f.restarts;  // the random keys asked for Alt-F10
      } else {
        ++f.crashes;
        std::printf("veska ended with status %d; its screen:\n%s\n", status, t.screen_text().c_str());
      }
      soak.start();
      instance_start = Clock::now();
      instance_start_kb = instance_last_kb = resident_kb(soak.station().term().pid());
      continue;
    }
    if (const long rss = resident_kb(t.pid()); rss > 0) {
      instance_last_kb = rss;
      if (rss > f.rss_peak_kb) f.rss_peak_kb = rss;
    }
    if (Clock::now() >= next_probe) {
      std::string why;
      ++f.probes;
      if (!soak.probe(&why)) {
        ++f.hangs;
        std::printf("hang: %s\n", why.c_str());
      }
      next_probe = Clock::now() + kProbeEvery;
    }
    if (Clock::now() >= next_report) {
      std::printf("%.0f min: %ld keys, %ld line bytes, resident %ld kB\n",
                  std::chrono::duration<double>(Clock::now() - start).count() / 60, f.keys, f.line_bytes,
                  resident_kb(t.pid()));
      std::fflush(stdout);
      next_report += 60s;
    }
  }

  // The end: back to the main loop, then Alt-F10 (a contact still open is
  // aborted); the sanitizers' leak check runs at that exit.
  std::string why;
  soak.probe(&why);
  f.rss_end_kb = resident_kb(soak.station().term().pid());
  f.rss_start_kb = instance_start_kb;
  auto& t = soak.station().term();
  t.send(keys::AltF(10));
  int status = -1;
  for (int i = 0; i < 10 && (status = t.wait_exit(1000ms)) == -1; ++i) t.send("A");
  if (status != 0) {
    ++f.crashes;
    std::printf("veska did not end cleanly on Alt-F10: status %d\n", status);
  }
  f.sanitizer_reports = count_reports(reports.path());

  std::printf(
      "soak of %.1f min, seed %u: %ld keys, %ld line bytes, %d restarts after a typed Alt-F10, %ld probes\n"
      "crashes %d, hangs %d, sanitizer reports %d\n"
      "resident memory of the last veska: %ld kB at its start, %ld kB at the end; peak of all %ld kB\n",
      minutes, seed, f.keys, f.line_bytes, f.restarts, f.probes, f.crashes, f.hangs, f.sanitizer_reports,
      f.rss_start_kb, f.rss_end_kb, f.rss_peak_kb);
  return f.crashes + f.hangs + f.sanitizer_reports == 0 ? 0 : 1;
}
