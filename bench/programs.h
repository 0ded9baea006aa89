// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The programs the received-text benchmarks compare, each on a line it
// reads and in a terminal read through the harness's emulator: veska (in a
// terminal with left and right margins, as xterm, or without, as GNOME
// Terminal, tmux or the Linux console), picocom, the plainest terminal
// program there is, and minicom.
#pragma once

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/terminal.h"

namespace bench {

using namespace std::chrono_literals;

// The median of a set of runs, with the lowest and the highest.
struct Spread {
  double median, low, high;
};

inline Spread spread_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

inline std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return "";
}

// A pseudo-terminal master reports a hang-up until its slave is opened.
inline bool wait_until_opened(const harness::PtyDevice& device) {
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{device.master_fd(), POLLOUT, 0};
    if (::poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP)) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// The peak resident memory of a process (VmHWM), in kB; -1 if not known.
inline long peak_resident_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// VESKA_BENCH_WRAPPER, words split at spaces: a command veska runs under,
// e.g. "valgrind --tool=callgrind" to count where its instructions go.
inline std::vector<std::string> wrapper_from_environment() {
  std::vector<std::string> words;
  std::istringstream text(std::getenv("VESKA_BENCH_WRAPPER") ? std::getenv("VESKA_BENCH_WRAPPER") : "");
  for (std::string word; text >> word;) words.push_back(word);
  return words;
}

enum class Program { veska_margins, veska_no_margins, picocom, minicom };

inline const char* name_of(Program p) {
  switch (p) {
    case Program::veska_margins: return "veska (margins)";
    case Program::veska_no_margins: return "veska (no margins)";
    case Program::picocom: return "picocom";
    case Program::minicom: return "minicom";
  }
  return "";
}

// One program started on a line of its own and ready for text.
class Session {
 public:
  Session(Program program, const std::string& path) : program_(program) {
    if (program == Program::veska_margins || program == Program::veska_no_margins) {
      harness::StationOptions options;
      options.answers_mode_queries = program == Program::veska_margins;
      options.wrapper = wrapper_from_environment();
      station_ = std::make_unique<harness::Station>(options);
      station_->start_ready();
      term_ = &station_->term();
      line_ = station_->pk232.master_fd();
      // Until the terminal has answered, veska draws without margins.
      for (int i = 0; i < 200 && options.answers_mode_queries; ++i) {
        if (term_->output().find("\x1b[?69h") != std::string::npos) break;
        term_->settle(10ms);
      }
    } else {
      device_ = std::make_unique<harness::PtyDevice>();
      harness::ProgramOptions options;
      if (program == Program::picocom) {
        options.argv = {path, "-b", "1200", "--noreset", "--quiet", device_->path()};
      } else {
        options.argv = {path, "-D", device_->path(), "-b", "1200", "-o"};
        options.env["HOME"] = home_.path();  // no settings of the user's
      }
      own_term_ = std::make_unique<harness::Terminal>(options);
      term_ = own_term_.get();
      line_ = device_->master_fd();
      if (!wait_until_opened(*device_)) return;
    }
    term_->settle(500ms);  // the start-up drawing is not the text's
    ready_ = true;
  }

  bool ready() const { return ready_; }
  harness::Terminal& term() { return *term_; }
  int line_fd() const { return line_; }
  pid_t pid() const { return term_->pid(); }

  // Ends the program; false when veska did not end cleanly.
  bool end() {
    if (station_) return station_->exit() == 0;
    if (program_ == Program::picocom) term_->send("\x01\x18");  // C-a C-x
    term_->wait_exit(1000ms);
    return true;  // minicom's leaving asks; the terminal's end kills it
  }

 private:
  Program program_;
  std::unique_ptr<harness::Station> station_;
  std::unique_ptr<harness::PtyDevice> device_;
  harness::TempDir home_;
  std::unique_ptr<harness::Terminal> own_term_;
  harness::Terminal* term_ = nullptr;
  int line_ = -1;
  bool ready_ = false;
};

}  // namespace bench
