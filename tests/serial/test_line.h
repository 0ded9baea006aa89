// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// A line backend held by the test: it records what the UART sends and its
// settings, and hands the UART whatever the test queues as received.
#pragma once

#include <cstdlib>
#include <deque>
#include <string>

#include "lines/line.h"
#include "machine/pc.h"
#include "serial/com.h"

namespace testing_line {

struct TestLine : lines::LineBackend {
  std::deque<uint8_t> incoming;
  std::string sent;
  bool writable = true;
  bool dtr = false, rts = false;
  uint8_t modem = lines::kModemCts | lines::kModemDsr;
  lines::LineSettings settings;
  bool open_ok = true;

  bool open(std::string& error) override {
    if (!open_ok) error = "test line: Device or resource busy";
    return open_ok;
  }
  void close() override {}
  void configure(const lines::LineSettings& s) override { settings = s; }
  void set_modem_outputs(bool d, bool r) override { dtr = d, rts = r; }
  uint8_t modem_inputs() override { return modem; }
  int read_byte() override {
    if (incoming.empty()) return -1;
    int b = incoming.front();
    incoming.pop_front();
    return b;
  }
  bool can_write() override { return writable; }
  void write_byte(uint8_t b) override { sent.push_back(static_cast<char>(b)); }
  bool holds_input() const override { return !incoming.empty(); }

  void receive(const std::string& bytes) { incoming.insert(incoming.end(), bytes.begin(), bytes.end()); }
};

// The lines the ports opened last, by COM number 1-4 ("test:<n>").
inline TestLine* lines[5];
inline bool next_open_fails = false;

inline void register_test_lines() {
  lines::register_line_backend("test:", [](const std::string& name) {
    auto line = std::make_unique<TestLine>();
    line->open_ok = !next_open_fails;
    lines[std::stoi(name.substr(5))] = line.get();
    return line;
  });
  for (int com = 1; com <= 4; ++com) {
    std::string name = "VESKA_COM" + std::to_string(com);
    setenv(name.c_str(), ("test:" + std::to_string(com)).c_str(), 1);
  }
}

// Safe points as the main loop reaches them: each lets every UART take at
// most one received byte.
inline void run_safe_points(int n) {
  for (int i = 0; i < n; ++i) pc_safe_point();
}

}  // namespace testing_line
