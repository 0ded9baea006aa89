// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// A station ready to operate, shared by the operating tests: veska in a
// terminal with pseudo-terminals as the PK-232 and the TS-440, its clock
// fixed by faketime at 5 March 2026, 14:07 UTC.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "harness/terminal.h"
#include "ts440/protocol/ts440_protocol.h"

namespace operating {

using namespace std::chrono_literals;
namespace keys = harness::keys;

inline constexpr std::string_view kDate = " 5 MAR 26";
inline constexpr std::string_view kTime = "14:07Z";
inline constexpr std::string_view kMyCall = "QX0TST";

inline harness::StationOptions fixed_clock(harness::StationOptions options = {}) {
  options.clock_from = "2026-03-05 14:07:00";
  return options;
}

// A TS-440 information report: 14.250 MHz, transmit digit `ptt`, mode digit `mode`.
inline std::string if_report(char mode, char ptt = '0', std::string_view hz = "00014250000") {
  std::string r = ts440::information_report({});
  r.replace(ts440::report::kFrequency, hz.size(), hz);
  r[ts440::report::kTransmit] = ptt;
  r[ts440::report::kMode] = mode;
  return r;
}

class OperatingTest : public ::testing::Test {
 protected:
  void start(harness::StationOptions options = {}) {
    station = std::make_unique<harness::Station>(fixed_clock(std::move(options)));
    station->start_ready();
  }
  void TearDown() override {
    if (station && station->term().running()) station->term().signal(9);
  }

  harness::Terminal& term() { return station->term(); }
  harness::PtyDevice& pk() { return station->pk232; }
  harness::PtyDevice& rig() { return station->ts440; }

  void press(std::string_view keys_text) { term().send(keys_text); }

  // Waits for the box text, then types into it.
  void answer(std::string_view prompt, std::string_view text) {
    ASSERT_TRUE(term().wait_for_text(prompt)) << term().screen_text();
    press(text);
  }

  // Waits until the program has taken everything typed and sent so far,
  // with its traffic on both lines and the screen drawn; what arrived
  // stays readable. No dialogue may be open (the main loop takes the
  // report that shows it).
  void settle() { wait_until_taken(); }
  // settle(), then forgets what both lines received.
  void clear_lines() {
    settle();
    pk().clear();
    rig().clear();
  }

  // Waits until no pop-up box is open over the receive pane.
  bool wait_no_box(harness::Duration timeout = 5000ms) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      term().pump();
      bool open = false;
      for (int row = 4; row <= 18 && !open; ++row)
        open = term().row_text(row).find("\u2554") != std::string::npos;  // a box's top-left corner
      if (!open) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
  }

  // F5 and the call sign: a contact in progress.
  void start_contact(std::string_view call) {
    press(keys::F(5));
    answer("CALL SIGN: ", std::string(call) + "\r");
    ASSERT_TRUE(wait_no_box());
  }
  // F5, E, and the seven answers of the form, each as typed (a full field
  // ends by itself, without Enter).
  void end_contact(const std::vector<std::string>& answers) {
    press(keys::F(5));
    answer("END/ABORT QSO? ", "e");
    ASSERT_TRUE(term().wait_for_text("NAME: "));
    for (const std::string& a : answers) press(a);
  }

  // Waits until `text` shows nowhere on the screen.
  bool wait_gone(std::string_view text, harness::Duration timeout = 5000ms) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      term().pump();
      if (term().screen_text().find(text) == std::string::npos) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
  }

  // Waits until the program has taken everything typed and sent before
  // this call, and the terminal shows the whole screen as it then stands:
  // a TS-440 report that only the main loop decodes, written behind the
  // rest, shows its frequency on the status line, and the terminal's
  // cursor has come back to where the decoder left it (after the PTT
  // field), which ends the drawing of that screen. The report keeps the
  // transceiver receiving in USB.
  void wait_until_taken(harness::Duration timeout = 20000ms) {
    const std::string khz = std::to_string(10000 + ++reports_ % 90000);  // five digits
    const std::string shown = khz + ".000";
    rig().write(if_report('2', '0', "000" + khz + "000"));
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      term().pump();
      if (term().text_at(3, 2, 9) == shown && term().cursor_row() == 2 && term().cursor_col() == 53) {
        pk().received();  // what the lines hold by now is read in
        rig().received();
        return;
      }
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "report " << shown << " not shown\n"
                                                            << term().screen_text();
      std::this_thread::sleep_for(2ms);
    }
  }

  std::string mode_field() { return term().text_at(32, 2, 8); }
  std::string qso_field() { return term().text_at(23, 2, 8); }

  // The mode menu's choice `digit`, with `then` typed at its follow-up
  // question (ARQ's transmit question, PACKET's band question). Waits for
  // the menu to close, except when "Y" leads on to the SELCAL prompt.
  void choose_mode(char digit, std::string_view then = {}) {
    press(keys::F(2));
    ASSERT_TRUE(term().wait_for_text("SELECT: ")) << term().screen_text();
    press(std::string(1, digit));
    if (!then.empty()) {
      const char* question = digit == '0' ? "Xmit Mode? (Y/N): " : "HF/VHF? (H/V): ";
      answer(question, then);
      if (digit == '0' && (then[0] == 'Y' || then[0] == 'y')) return;  // the SELCAL prompt follows
    }
    ASSERT_TRUE(wait_no_box()) << term().screen_text();
  }

  // Waits until the menu has closed and its traffic has gone out, then
  // forgets that traffic.
  void reach_mode(char digit, std::string_view then = {}) {
    choose_mode(digit, then);
    ASSERT_TRUE(rig().wait_for(";") || digit == '0') << rig().received();
    clear_lines();
  }

  std::unique_ptr<harness::Station> station;
  int reports_ = 0;
};

// The opening line a transmission starts with, without a contact.
inline std::string opening_line() {
  return "\r" + std::string(kDate) + " - " + std::string(kTime) + " " + std::string(kMyCall) + "\r";
}

inline std::string closing_line() {
  return "\r" + std::string(kDate) + " - " + std::string(kTime) + " DE " + std::string(kMyCall) + "\rK K K\r\x04";
}

}  // namespace operating
