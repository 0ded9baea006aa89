// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Worked before on a long log: log files of a million contacts, one with
// 200,000 distinct calls and one with a million, against an empty one. For
// each, veska in a terminal: the time from its start to the first screen
// (the start-up prompt), the time until the table answers (F5 and a call
// worked, until its notice shows), and the process's peak resident memory
// (VmHWM) then. In this process, side by side in each run: `cat LOG.DAT >
// /dev/null` and the table read from the same file, and the time of one
// look-up.
//
//   veska-worked-bench [runs]      (default 5 of each, taken in turn)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "contact/qso_record.h"
#include "harness/terminal.h"
#include "network/worked.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRecords = 1000000;
constexpr int kCalls = 200000;
constexpr int kLookedUp = 12345;  // a call every log holds

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string call_number(int n) {
  // QA0AAA ... : two letters, a digit, three letters, distinct for each n.
  std::string call = "Q";
  call += static_cast<char>('A' + n % 26);
  call += static_cast<char>('0' + (n / 26) % 10);
  n /= 260;
  for (int i = 0; i < 3; ++i, n /= 26) call += static_cast<char>('A' + n % 26);
  return call;
}

template <size_t N>
void put(char (&field)[N], const std::string& text) {
  std::copy_n(text.begin(), std::min(N, text.size()), field);
}

// Every one of `calls` calls at least once, then any of them.
void write_log(const std::string& path, int calls) {
  std::mt19937 random(1);
  const char* freqs[] = {" 3580.000", " 7040.000", "14085.000", "21080.000", "28080.000"};
  const char* modes[] = {"BAUDOT", "ASCII", "AMTOR", "USB", "LSB", "CW"};
  const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < kRecords; ++i) {
    QsoRecord r{};
    put(r.call, call_number(i < calls ? i : static_cast<int>(random() % calls)));
    put(r.freq, freqs[random() % 5]);
    put(r.mode, modes[random() % 6]);
    char date[16], time[8];
    std::snprintf(date, sizeof date, "%2d %s %02d", 1 + static_cast<int>(random() % 28), months[random() % 12],
                  static_cast<int>(random() % 30));
    std::snprintf(time, sizeof time, "%02d:%02dZ", static_cast<int>(random() % 24), static_cast<int>(random() % 60));
    put(r.date, date), put(r.time_on, time), put(r.time_off, time);
    put(r.rst_sent, "599"), put(r.rst_rcvd, "579"), put(r.name, "OPERATOR"), put(r.qth, "SOMEWHERE");
    out.write(reinterpret_cast<const char*>(&r), sizeof r);
  }
}

long vm_hwm_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

struct Run {
  double first_screen_ms, answer_ms;
  long hwm_kb;
};

Run run_station(const std::string& log) {
  harness::StationOptions options;
  options.station = "1\n2\nQX0TST\nSAM\nTESTVILLE\n" + log + "\nCQ\nQRZ\nEQUIP.TXT\nSAVE.TXT\n";
  harness::Station station(options);
  const auto start = Clock::now();
  station.start();  // until the start-up prompt shows
  Run run{ms_since(start), 0, 0};
  station.term().send(" ");
  station.term().send(harness::keys::F(5));
  station.term().wait_for_text("CALL SIGN: ");
  station.term().send(call_number(kLookedUp) + "\r");
  if (log.find("EMPTY") == std::string::npos) station.term().wait_for_text("WORKED", harness::Duration(60000));
  run.answer_ms = ms_since(start);
  run.hwm_kb = vm_hwm_kb(station.term().pid());
  station.term().signal(9);
  return run;
}

struct Spread {
  double median, low, high;
};
Spread spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

void print(const char* what, const std::vector<double>& values, const char* unit) {
  const Spread s = spread(values);
  std::printf("  %-34s median %8.1f %s  (%.1f to %.1f)\n", what, s.median, unit, s.low, s.high);
}

// `cat path > /dev/null`, in ms.
double cat_ms(const std::string& path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"cat", path.c_str(), nullptr};
  const auto start = Clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, "cat", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return ms_since(start);
}

struct Log {
  const char* name;
  std::string path;
  std::vector<double> first, answer, hwm, cat, read, lookup;
};

void in_process(Log& log, std::mt19937& random, int calls) {
  log.cat.push_back(cat_ms(log.path));
  const auto start = Clock::now();
  network::WorkedBefore worked;
  worked.start(log.path);
  network::WorkedTable& table = worked.table();
  log.read.push_back(ms_since(start));
  constexpr int kLookups = 200000;
  size_t shown = 0;
  const auto lookups = Clock::now();
  for (int i = 0; i < kLookups; ++i)  // half of them calls never worked
    shown += table
                 .notice(call_number(static_cast<int>(random() % (2 * calls))), network::band_named("20m"),
                         network::stored_mode("BAUDOT"))
                 .size();
  log.lookup.push_back(ms_since(lookups) * 1e3 / kLookups);
  if (shown == 0) std::printf("no call found\n");
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  harness::TempDir dir;
  Log logs[3] = {{"empty log", dir.file("EMPTY.DAT"), {}, {}, {}, {}, {}, {}},
                 {"1,000,000 contacts, 200,000 calls", dir.file("LOG.DAT"), {}, {}, {}, {}, {}, {}},
                 {"1,000,000 contacts, 1,000,000 calls", dir.file("DISTINCT.DAT"), {}, {}, {}, {}, {}, {}}};
  std::ofstream{logs[0].path};
  write_log(logs[1].path, kCalls);
  write_log(logs[2].path, kRecords);

  std::mt19937 random(2);
  for (int r = 0; r < runs; ++r)
    for (Log& log : logs) {
      const Run run = run_station(log.path);
      log.first.push_back(run.first_screen_ms);
      log.answer.push_back(run.answer_ms);
      log.hwm.push_back(static_cast<double>(run.hwm_kb) / 1024.0);
      if (&log != &logs[0]) in_process(log, random, &log == &logs[1] ? kCalls : kRecords);
    }
  std::printf("veska, %d runs each, taken in turn:\n", runs);
  for (const Log& log : logs) {
    std::printf(" %s\n", log.name);
    print("start to first screen", log.first, "ms");
    if (&log != &logs[0]) print("start to the notice of a call", log.answer, "ms");
    print("VmHWM", log.hwm, "MB");
  }
  std::printf(" first screen, added by the long log: %.1f ms (medians)\n",
              spread(logs[1].first).median - spread(logs[0].first).median);
  std::printf("in this process, side by side in each of %d runs:\n", runs);
  for (int i = 1; i < 3; ++i) {
    const Log& log = logs[i];
    std::printf(" %s\n", log.name);
    print("cat LOG.DAT > /dev/null", log.cat, "ms");
    print("the table read from the log", log.read, "ms");
    std::vector<double> ratio;
    for (size_t r = 0; r < log.read.size(); ++r) ratio.push_back(log.read[r] / log.cat[r]);
    print("the table read, times cat's", ratio, "x");
    print("one look-up (its notice made)", log.lookup, "us");
  }
  return 0;
}
