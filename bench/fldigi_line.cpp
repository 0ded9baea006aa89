// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The fldigi: line's costs, in one run:
//  - idle CPU of a station whose PK-232 is a real fldigi (XML-RPC asked
//    about 25 times a second), beside the same station on pseudo-terminals;
//  - how long fldigi's decoded text takes to reach the screen, and a typed
//    character to reach fldigi's transmit text. fldigi shows neither moment
//    from outside, so an XML-RPC server of the benchmark's own, answering as
//    fldigi does, hands over text at a known moment and notes when
//    text.add_tx arrives: what is measured is VESKA's part of the way.
//
//   veska-fldigi-bench [idle-seconds] [samples]     (default 10 and 200)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fldigi/xmlrpc.h"
#include "harness/fldigi.h"
#include "harness/terminal.h"
#include "harness/xmlrpc_server.h"
#include "proc_cpu.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Answers as fldigi does: received text handed over at the next
// rx.get_data, text.add_tx noted with its time.
class ScriptedFldigi {
 public:
  int port() const { return server_.port(); }
  void hand_over(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ += text;
  }
  // Waits until text.add_tx has brought `text`; its arrival time.
  std::optional<Clock::time_point> wait_added(const std::string& text, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!added_cv_.wait_for(lock, timeout, [&] { return added_.find(text) != std::string::npos; })) return {};
    added_.clear();
    return added_at_;
  }
  bool keyed() const { return keyed_; }

 private:
  std::string answer_to(const std::string& call) {
    if (call.find("fldigi.name_version") != std::string::npos) return harness::xmlrpc_value_answer("fldigi 4.1.23");
    if (call.find("rx.get_data") != std::string::npos || call.find("tx.get_data") != std::string::npos) {
      std::string text;
      if (call.find("rx.get_data") != std::string::npos) {
        std::lock_guard<std::mutex> lock(mutex_);
        text.swap(pending_);
      }
      return harness::xmlrpc_value_answer("<base64>" + fldigi::encode_base64(text) + "</base64>");
    }
    if (call.find("text.add_tx") != std::string::npos) {
      const size_t from = call.find("<string>") + 8;
      const std::string text = call.substr(from, call.find("</string>") - from);
      std::lock_guard<std::mutex> lock(mutex_);
      added_ += text;
      added_at_ = Clock::now();
      added_cv_.notify_all();
    }
    if (call.find("main.tx") != std::string::npos) keyed_ = true;
    if (call.find("main.get_trx_state") != std::string::npos) return harness::xmlrpc_value_answer(keyed_ ? "TX" : "RX");
    if (call.find("main.get_status1") != std::string::npos) return harness::xmlrpc_value_answer("45.45/170");
    return harness::xmlrpc_value_answer("<string>RTTY</string>");
  }

  std::atomic<bool> keyed_{false};
  std::mutex mutex_;
  std::condition_variable added_cv_;
  std::string pending_;
  std::string added_;
  Clock::time_point added_at_;
  // Last, so that its thread starts after the rest and ends before it.
  harness::XmlRpcServer server_{
      [this](int fd, const std::string& call) { return harness::send_all(fd, answer_to(call)); }};
};

struct Spread {
  double median, p99, worst;
};

Spread spread(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], ms.back()};
}

// CPU per second of wall time of an idle station on `com1` ("" for a
// pseudo-terminal), in milliseconds.
double idle_cpu(const std::string& com1, int seconds) {
  harness::StationOptions options;
  if (!com1.empty()) options.env["VESKA_COM1"] = com1;
  harness::Station station(options);
  station.start();
  station.term().send(" ");
  station.term().wait_for_row(2, "BAUDOT");
  std::this_thread::sleep_for(1s);  // start-up's drawing and mode setting done
  const pid_t pid = station.term().pid();
  const auto wall_start = Clock::now();
  const double cpu_start = bench::cpu_seconds(pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  station.term().pump();
  const double cpu = bench::cpu_seconds(pid) - cpu_start;
  const double wall = std::chrono::duration<double>(Clock::now() - wall_start).count();
  station.exit();
  return cpu * 1000.0 / wall;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  const int samples = argc > 2 ? std::atoi(argv[2]) : 200;
  bool ok = true;

  // Idle CPU.
  const double pty = idle_cpu("", seconds);
  std::printf("idle CPU, PK-232 on a pseudo-terminal: %.2f %% of one core\n", pty / 10.0);
  if (harness::have_fldigi_programs()) {
    harness::Air air;
    harness::Fldigi fldigi(air, "QX0TST", "a2b", "b2a.monitor");
    if (air.up() && fldigi.start()) {
      const double real = idle_cpu("fldigi:" + fldigi.address(), seconds);
      std::printf("idle CPU, PK-232 a real fldigi:        %.2f %% of one core (target under 1 %%)\n", real / 10.0);
      ok = ok && real < 10.0;
    } else {
      std::printf("idle CPU with a real fldigi: fldigi did not start\n");
    }
  }

  // Latencies, against the scripted server.
  ScriptedFldigi server;
  harness::StationOptions options;
  options.env["VESKA_COM1"] = "fldigi:127.0.0.1:" + std::to_string(server.port());
  harness::Station station(options);
  station.start();
  station.term().send(" ");
  station.term().wait_for_row(2, "BAUDOT");
  std::this_thread::sleep_for(1s);

  std::vector<double> received;
  for (int i = 0; i < samples; ++i) {
    const std::string mark = "MARK" + std::to_string(1000 + i);
    const Clock::time_point at = Clock::now();
    server.hand_over(mark + "\n");
    if (!station.term().wait_for_text(mark, 2000ms)) return 3;
    received.push_back(std::chrono::duration<double, std::milli>(Clock::now() - at).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(7 + i % 23));  // not in step with the polls
  }
  const Spread r = spread(received);
  std::printf("decoded text to the screen (%d): median %.1f ms, p99 %.1f ms, worst %.1f ms (target p99 < 100 ms)\n",
              samples, r.median, r.p99, r.worst);
  ok = ok && r.p99 < 100.0;

  station.term().send(harness::keys::ShiftF(10));  // transmit, without the opening line
  for (auto until = Clock::now() + 5s; !server.keyed() && Clock::now() < until;) std::this_thread::sleep_for(5ms);
  std::vector<double> typed;
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int i = 0; i < samples; ++i) {
    const std::string key(1, letters[static_cast<size_t>(i) % letters.size()]);
    const Clock::time_point at = Clock::now();
    station.term().send(key);
    std::optional<Clock::time_point> added = server.wait_added(key, 2000ms);
    if (!added) return 3;
    typed.push_back(std::chrono::duration<double, std::milli>(*added - at).count());
    station.term().pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(7 + i % 23));
  }
  const Spread t = spread(typed);
  std::printf(
      "typed character into fldigi's transmit text (%d): median %.1f ms, p99 %.1f ms, worst %.1f ms "
      "(target p99 < 50 ms)\n",
      samples, t.median, t.p99, t.worst);
  ok = ok && t.p99 < 50.0;
  station.term().send(harness::keys::ShiftF(8));
  station.exit();
  return ok ? 0 : 1;
}
