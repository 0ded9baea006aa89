// Terminal traffic of received text: characters fed into veska's COM1 at
// the PK-232's real rate, 1,200 baud (ten bits a character, 120 characters
// a second), and the bytes veska writes to its terminal meanwhile, per
// character received. Over SSH or a slow link every one of those bytes
// counts. Two texts: lines of ordinary length, and short lines that make
// the receive pane scroll many times a second.
//
//   veska-flood-bytes-bench [seconds]      (default 10 for each text)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "flood_support.h"
#include "harness/terminal.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kTargetBytesPerChar = 2.0;
constexpr auto kCharTime = std::chrono::microseconds(10'000'000 / 1200);  // 8N1: ten bits

struct Traffic {
  size_t chars = 0;      // characters received
  size_t bytes = 0;      // bytes written to the terminal for them
  size_t sequences = 0;  // of which escape sequences (counted by their ESC)
};

// One character at a time, each at its time on a 1,200-baud line.
void feed_at_line_rate(harness::PtyDevice& line, std::string_view text, harness::Terminal& term) {
  const Clock::time_point start = Clock::now();
  for (size_t i = 0; i < text.size(); ++i) {
    std::this_thread::sleep_until(start + kCharTime * static_cast<long>(i));
    flood::write_all(line.master_fd(), text.substr(i, 1), term);
    term.pump();
  }
}

Traffic measure(const std::string& text) {
  harness::Station station;
  station.start_ready();
  station.term().settle(500ms);  // the start-up drawing is not the flood's
  const size_t before = station.term().output().size();
  feed_at_line_rate(station.pk232, text, station.term());
  station.term().settle(300ms);  // the last frame
  const std::string written = station.term().output().substr(before);
  Traffic t;
  t.chars = text.size();
  t.bytes = written.size();
  t.sequences = static_cast<size_t>(std::count(written.begin(), written.end(), '\x1b'));
  if (station.exit() != 0) std::fprintf(stderr, "veska did not end cleanly on Alt-F10\n");
  return t;
}

double per_char(const Traffic& t) { return static_cast<double>(t.bytes) / static_cast<double>(t.chars); }

bool report(const char* name, const Traffic& t) {
  std::printf("%-34s %5zu chars -> %6zu bytes (%5zu escape sequences): %.2f bytes per char\n", name, t.chars,
              t.bytes, t.sequences, per_char(t));
  return per_char(t) <= kTargetBytesPerChar;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const size_t chars = static_cast<size_t>(seconds) * 120;

  bool met = true;
  met = report("lines of 20-70 characters", measure(flood::received_text(chars, 20, 70))) && met;
  // About 24 lines in every 200 characters: the pane moves up some 15 times
  // a second.
  met = report("lines of 1-12 characters (scrolling)", measure(flood::received_text(chars, 1, 12))) && met;
  std::printf("at 1200 baud for %d s each; target at most %.1f bytes per char\n", seconds, kTargetBytesPerChar);
  return met ? 0 : 1;
}
