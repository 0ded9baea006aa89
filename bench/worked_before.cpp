// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Worked before on a long log: a log file of a million contacts with
// 200,000 distinct calls against an empty one. For each, veska in a
// terminal: the time from its start to the first screen (the start-up
// prompt), the time until the table answers (F5 and a call worked, until
// its notice shows), and the process's peak resident memory (VmHWM) then.
// In this process: the table read from the same file, and the time of one
// look-up.
//
//   veska-worked-bench [runs]      (default 5 of each, taken in turn)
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

void write_log(const std::string& path) {
  std::mt19937 random(1);
  const char* freqs[] = {" 3580.000", " 7040.000", "14085.000", "21080.000", "28080.000"};
  const char* modes[] = {"BAUDOT", "ASCII", "AMTOR", "USB", "LSB", "CW"};
  const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < kRecords; ++i) {
    QsoRecord r{};
    // Every call at least once, then any of them.
    put(r.call, call_number(i < kCalls ? i : static_cast<int>(random() % kCalls)));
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
  station.term().send(call_number(12345) + "\r");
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

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  harness::TempDir dir;
  const std::string big = dir.file("LOG.DAT"), empty = dir.file("EMPTY.DAT");
  write_log(big);
  std::ofstream{empty};

  std::vector<double> first[2], answer[2], hwm[2];
  for (int r = 0; r < runs; ++r)
    for (int which = 0; which < 2; ++which) {
      const Run run = run_station(which == 0 ? empty : big);
      first[which].push_back(run.first_screen_ms);
      answer[which].push_back(run.answer_ms);
      hwm[which].push_back(static_cast<double>(run.hwm_kb) / 1024.0);
    }
  std::printf("veska, %d runs each, taken in turn:\n", runs);
  std::printf(" empty log\n");
  print("start to first screen", first[0], "ms");
  print("VmHWM", hwm[0], "MB");
  std::printf(" %d records, %d calls\n", kRecords, kCalls);
  print("start to first screen", first[1], "ms");
  print("start to the notice of a call", answer[1], "ms");
  print("VmHWM", hwm[1], "MB");
  std::printf(" first screen, added by the long log: %.1f ms (medians)\n",
              spread(first[1]).median - spread(first[0]).median);

  std::vector<double> build, lookup;
  std::mt19937 random(2);
  for (int r = 0; r < runs; ++r) {
    const auto start = Clock::now();
    network::WorkedBefore worked;
    worked.start(big);
    network::WorkedTable& table = worked.table();
    build.push_back(ms_since(start));
    constexpr int kLookups = 200000;
    size_t shown = 0;
    const auto lookups = Clock::now();
    for (int i = 0; i < kLookups; ++i)  // half of them calls never worked
      shown += table.notice(call_number(static_cast<int>(random() % (2 * kCalls))), "20m", "RTTY", "BAUDOT").size();
    lookup.push_back(ms_since(lookups) * 1e3 / kLookups);
    if (shown == 0) std::printf("no call found\n");
  }
  std::printf("in this process, %d runs:\n", runs);
  print("the table read from the log", build, "ms");
  print("one look-up (its notice made)", lookup, "us");
  return 0;
}
