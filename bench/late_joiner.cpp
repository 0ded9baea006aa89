// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// A station that joins a site late: three peers on one multicast group (in
// a network namespace of the benchmark's own), each holding 5,000 contacts
// of today, and a fourth station started beside them, in turn with the
// group and without it. For each start: the time to the first screen; with
// the group, the time until a member of the group has seen every contact
// the peers tell it (and the joiner shows one of each peer's as worked),
// the most datagrams of the telling in any second; all the while, in plain
// transmit, a key typed every 20 ms and the time until it reaches the
// PK-232's line.
//
//   veska-late-joiner-bench [runs]      (default 3 of each, taken in turn)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "harness/log_records.h"
#include "harness/terminal.h"
#include "harness/wsjtx.h"
#include "wsjtx/message.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr int kPeers = 3;
constexpr int kContacts = 5000;
constexpr char kGroup[] = "239.255.0.1";
constexpr int kPort = 2237;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string call_of(int peer, int n) {
  std::string call = "Q" + std::to_string(peer + 1);
  for (int i = 0; i < 4; ++i, n /= 26) call += static_cast<char>('A' + n % 26);
  return call;
}

// Today's date as the log writes it ("4 JAN 27", the day blank-padded).
std::string today() {
  const std::time_t now = std::time(nullptr);
  char text[16];
  std::strftime(text, sizeof text, "%e %b %y", std::gmtime(&now));
  std::string upper = text;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

harness::StationOptions options_for(const harness::NetNamespace& site, const std::string& id, bool group) {
  harness::StationOptions options;
  options.wrapper = site.wrapper();
  if (group) options.env["VESKA_UDP"] = std::string(kGroup) + ":" + std::to_string(kPort);
  options.env["VESKA_UDP_ID"] = id;
  return options;
}

struct Run {
  double first_screen_ms = 0, learned_ms = 0;
  size_t most_a_second = 0, told = 0;
  bool shown = true;
  std::vector<double> keys_ms;
};

// A key typed in plain transmit until `done`, every 20 ms.
void type_keys(harness::Station& joiner, Run& run, const std::function<bool()>& done) {
  joiner.pk232.settle(100ms);
  for (char key = 'A'; !done(); key = key == 'Z' ? 'A' : static_cast<char>(key + 1)) {
    const size_t before = joiner.pk232.received().size();
    const auto sent = Clock::now();
    joiner.term().send(std::string(1, key));
    while (joiner.pk232.received().size() == before && Clock::now() - sent < 2s) std::this_thread::yield();
    run.keys_ms.push_back(ms(Clock::now() - sent));
    std::this_thread::sleep_until(sent + 20ms);
  }
}

Run join(const harness::NetNamespace& site, harness::GroupPeer& watcher, bool group) {
  Run run;
  // Whatever the group still carries from before is not this run's.
  std::string datagram;
  Clock::time_point when;
  while (watcher.receive(datagram, when, 0ms)) {
  }
  harness::Station joiner(options_for(site, "POS-4", group));
  const auto start = Clock::now();
  joiner.start();
  run.first_screen_ms = ms(Clock::now() - start);
  joiner.term().send(" ");
  joiner.pk232.write("cmd:");  // the PK-232 answers: the bottom line is the notices' alone
  joiner.term().wait_for_text("cmd:");
  joiner.term().send(harness::keys::ShiftF(10));  // plain transmit: every key to the PK-232
  std::vector<Clock::time_point> told, by[kPeers];
  const auto deadline = start + 120s;
  type_keys(joiner, run, [&] {
    for (wsjtx::Message message; watcher.receive(datagram, when, 0ms);)
      if (wsjtx::decode(datagram, message) == wsjtx::Fault::kNone &&
          message.type == static_cast<uint32_t>(wsjtx::Type::kSiteContact)) {
        told.push_back(when);
        const int peer = message.id.size() == 5 ? message.id[4] - '1' : -1;
        if (peer >= 0 && peer < kPeers) by[peer].push_back(when);
      }
    return group ? told.size() >= kPeers * kContacts || Clock::now() > deadline : run.keys_ms.size() >= 500;
  });
  run.told = told.size();
  if (!told.empty()) run.learned_ms = ms(told.back() - start);
  for (const auto& one : by)  // from one station
    for (size_t first = 0, last = 0; first < one.size(); ++first) {
      while (last < one.size() && one[last] - one[first] < 1s) ++last;
      run.most_a_second = std::max(run.most_a_second, last - first);
    }
  if (group) {
    joiner.term().send(harness::keys::F(8));  // receive again, then a call of each peer
    for (int peer = 0; peer < kPeers; ++peer) {
      joiner.term().send(harness::keys::F(5));
      joiner.term().wait_for_text("CALL SIGN: ");
      joiner.term().send(call_of(peer, kContacts - 1) + "\r");
      run.shown = run.shown && joiner.term().wait_for_text("BY POS-" + std::to_string(peer + 1));
      joiner.term().send(harness::keys::F(5));
      joiner.term().wait_for_text("END/ABORT QSO? ");
      joiner.term().send("a");
    }
  }
  joiner.term().signal(9);
  return run;
}

struct Spread {
  double median, low, high;
};
Spread spread(std::vector<double> values) {
  if (values.empty()) return {0, 0, 0};
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}
double p99(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() * 99 / 100];
}
void print(const char* what, const std::vector<double>& values, const char* unit) {
  const Spread s = spread(values);
  std::printf("  %-44s median %8.1f %s  (%.1f to %.1f)\n", what, s.median, unit, s.low, s.high);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  harness::NetNamespace site;
  if (!site.failure().empty()) {
    std::printf("%s\n", site.failure().c_str());
    return 1;
  }
  harness::GroupPeer watcher(site, kGroup, kPort);
  std::vector<std::unique_ptr<harness::Station>> peers;
  const std::string date = today();
  for (int peer = 0; peer < kPeers; ++peer) {
    peers.push_back(std::make_unique<harness::Station>(options_for(site, "POS-" + std::to_string(peer + 1), true)));
    std::vector<QsoRecord> log;
    for (int n = 0; n < kContacts; ++n)
      log.push_back(test_records::record(test_records::Fields{
          .freq = "14085.000", .mode = "BAUDOT", .date = date, .time_on = "00:00Z", .call = call_of(peer, n)}));
    peers.back()->dir.write("LOG.DAT", test_records::bytes_of(log));
    peers.back()->start_ready();
  }
  std::vector<double> first[2], learned, most, keys_p99[2], keys_all[2];
  bool shown = true;
  size_t told_least = kPeers * kContacts;
  for (int r = 0; r < runs; ++r)
    for (int group = 1; group >= 0; --group) {
      Run run = join(site, watcher, group == 1);
      first[group].push_back(run.first_screen_ms);
      keys_p99[group].push_back(p99(run.keys_ms));
      keys_all[group].insert(keys_all[group].end(), run.keys_ms.begin(), run.keys_ms.end());
      if (group == 1) {
        learned.push_back(run.learned_ms / 1000);
        most.push_back(static_cast<double>(run.most_a_second));
        told_least = std::min(told_least, run.told);
        shown = shown && run.shown;
      }
    }
  std::printf("a station joining a group whose %d peers hold %d contacts each; %d runs, taken in turn:\n", kPeers,
              kContacts, runs);
  print("first screen, without the group", first[0], "ms");
  print("first screen, joining the group", first[1], "ms");
  print("every contact told, from the start", learned, "s");
  print("most datagrams told by one peer in a second", most, "");
  std::printf("  contacts told in the poorest run: %zu of %d; one of each peer shown as worked: %s\n", told_least,
              kPeers * kContacts, shown ? "yes" : "NO");
  print("key to line p99, without the group", keys_p99[0], "ms");
  print("key to line p99, while the group tells", keys_p99[1], "ms");
  std::printf("  key to line over all runs: p99 %.1f ms without, %.1f ms while told (%zu and %zu keys)\n",
              p99(keys_all[0]), p99(keys_all[1]), keys_all[0].size(), keys_all[1].size());
  return 0;
}
