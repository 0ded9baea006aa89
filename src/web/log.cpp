// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "web/log.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace web {
namespace {

// Lines pass from any caller to standard error through one string: add() appends to it under the
// mutex, and the thread in run() takes it whole and writes it with the mutex released, so a
// blocked write holds that thread alone. The condition wake tells the thread there is work,
// drained tells flush_log() there is none left.
struct Log {
  std::mutex mutex;
  std::condition_variable wake, drained;
  std::string queued;
  size_t dropped = 0;
  // Set while text already taken from queued is still being written; without it flush_log() would
  // find the queue empty and return too early.
  bool writing = false;

  Log() {
    std::thread([this] { run(); }).detach();
  }

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return !queued.empty() || dropped > 0; });
      if (queued.empty()) {  // through again: say what was lost
        queued = "veska-web: " + std::to_string(dropped) + " lines dropped, standard error was not read\n";
        dropped = 0;
      }
      std::string text = std::move(queued);
      // A moved-from string has no specified content, so it is emptied explicitly.
      queued.clear();
      writing = true;
      lock.unlock();
      write_all(text);
      lock.lock();
      writing = false;
      if (queued.empty() && dropped == 0) drained.notify_all();
    }
  }

  static void write_all(const std::string& text) {
    for (size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
      if (n > 0) done += static_cast<size_t>(n);
      else if (n < 0 && errno == EINTR) continue;
      else return;  // closed, or not writable at all: nothing more to do
    }
  }

  void add(const std::string& line) {
    std::lock_guard lock(mutex);
    // Counts only what waits here; the text being written comes on top of it. A line is queued
    // whole or not at all.
    if (queued.size() + line.size() > kLogQueued) {
      ++dropped;
      return;
    }
    queued += line;
    wake.notify_one();
  }
};

Log& log() {
  static Log* instance = new Log;  // never destroyed: its thread may be writing at exit
  return *instance;
}

}  // namespace

void say(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the length the whole text would have had, so a line of 600 characters is cut
  // to the 511 that are in the buffer.
  log().add("veska-web: " + std::string(text, std::min<size_t>(static_cast<size_t>(n), sizeof text - 1)) + "\n");
}

void flush_log(int ms) {
  Log& l = log();
  std::unique_lock lock(l.mutex);
  // The condition is tested before any waiting, so with nothing pending this returns at once.
  l.drained.wait_for(lock, std::chrono::milliseconds(ms),
                     [&l] { return l.queued.empty() && l.dropped == 0 && !l.writing; });
}

}  // namespace web
