// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The TS-440's information report ("IF...;") onto the FREQ and PTT fields
// of the status line, and into rig_freq / rig_mode for the log.
#include "ts440/rig.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/time_scale.h"
#include "screen/notices.h"
#include "screen/video.h"
#include "ts440/protocol/ts440_protocol.h"

RigState rig_state;

const char* const ts440_mode_names[7] = {"   ", "LSB", "USB", "CW ", "FM ", "AM ", "FSK"};

namespace {

// Positions in an information report, from the "I" of "IF".
using ts440::report::kFractionDigits;
using ts440::report::kKhzDigits;
constexpr int kFirstDigit = ts440::report::kFrequency;  // 2-4: 10 GHz down to 100 MHz
constexpr int kPttDigit = ts440::report::kTransmit;
constexpr int kModeDigit = ts440::report::kMode;
// A report must reach the mode digit with characters of its own; beyond its
// semicolon the buffer still holds an earlier reply.
constexpr int kShortestReport = kModeDigit + 1;

bool& skipping_reply = rig_state.skipping_reply;

// Characters that the field's text cannot carry: a NUL from a damaged report
// would end the text early, and a backspace would move vid_puts back over
// the field, either way leaving part of the old field on the screen.
char shown(char c) { return c == '\0' || c == '\b' ? ' ' : c; }

// Five places of kilohertz, the first blank when it is zero, as the TS-440
// reaches; a rig above 100 MHz (a VHF rig through Hamlib) shows every digit
// it has, but for the hertz of 10 GHz and more, which the field has no
// room for.
void build_freq() {
  int first = kFirstDigit;
  while (first < kKhzDigits && !(rig_reply[first] >= '1' && rig_reply[first] <= '9')) ++first;
  int n = 0;
  for (int i = first; i < kFractionDigits; ++i) rig_freq[n++] = shown(rig_reply[i]);
  if (first == kKhzDigits && rig_freq[0] == '0') rig_freq[0] = ' ';
  rig_freq[n++] = '.';
  const int fraction = first == kFirstDigit ? 2 : 3;
  for (int i = 0; i < fraction; ++i) rig_freq[n++] = shown(rig_reply[kFractionDigits + i]);
  rig_freq[n] = '\0';
}

// The FREQ field is columns 2 to 20: the text starts at column 3, or at 2
// when a frequency of a gigahertz or more needs the room. What a wider text
// before left beyond the new one is blanked.
void show_freq_field(const char* text) {
  const int length = static_cast<int>(std::strlen(text));
  const int from = length > 18 ? 2 : 3;
  const int to = from + length - 1;
  gotoxy(from, 2);
  vid_puts(text);
  for (int col = rig_state.freq_shown_from; col > 0 && col < from; ++col) {
    gotoxy(col, 2);
    vid_putc(' ');
  }
  for (int col = to + 1; col <= rig_state.freq_shown_to; ++col) {
    gotoxy(col, 2);
    vid_putc(' ');
  }
  rig_state.freq_shown_from = from;
  rig_state.freq_shown_to = to;
}

constexpr int kHzDigits = 11;  // "FA" and "IF" are followed by the frequency in hertz

bool asked() { return rig_state.asked_hz[0] != '\0'; }

// What the rig says to a frequency F7 asked for: a refusal is shown, a
// report of that frequency means it was taken.
void answer_asked_frequency() {
  if (!asked()) return;
  if (std::chrono::steady_clock::now() > rig_state.asked_until) {
    rig_state.asked_hz[0] = '\0';
    return;
  }
  if (rig_reply_len == 2 && rig_reply[0] == '?') {
    const long long hz = std::atoll(rig_state.asked_hz);
    char text[40];
    std::snprintf(text, sizeof text, "%lld.%03lld KHZ REFUSED", hz / 1000, hz % 1000);
    flash_notice(text);
    rig_state.asked_hz[0] = '\0';
  } else if (rig_reply_len > 2 + kHzDigits && rig_reply[0] == 'I' && rig_reply[1] == 'F' &&
             std::memcmp(rig_reply + 2, rig_state.asked_hz, kHzDigits) == 0) {
    rig_state.asked_hz[0] = '\0';
  }
}

}  // namespace

void rig_watch_frequency(const char* command) {
  std::memcpy(rig_state.asked_hz, command + 2, kHzDigits);
  rig_state.asked_hz[kHzDigits] = '\0';
  rig_state.asked_until = std::chrono::steady_clock::now() + host::scaled(std::chrono::seconds(kRefusalWaitSeconds));
}

int rig_decode() {
  if (rig_reply[0] != 'I' || rig_reply[1] != 'F') return 0;
  if (rig_reply_len < kShortestReport) return 0;

  build_freq();
  int mode = rig_reply[kModeDigit] - '0';
  rig_mode = (mode >= 0 && mode <= 6) ? mode : 0;

  char text[24];
  std::snprintf(text, sizeof text, "%s KHZ/%3s", rig_freq, ts440_mode_names[rig_mode]);
  show_freq_field(text);

  int ptt = rig_reply[kPttDigit] - '0';
  if (ptt == 0 || ptt == 1) {
    rig_ptt = ptt;
    gotoxy(49, 2);
    vid_puts(ptt_labels[ptt]);
  }
  return 1;
}

void rig_collect(int byte) {
  const bool end_of_reply = byte == ';';
  if (skipping_reply) {
    skipping_reply = !end_of_reply;
    return;
  }
  rig_reply[rig_reply_len++] = static_cast<char>(byte);
  if (end_of_reply) {
    answer_asked_frequency();
    rig_decode();
    rig_reply_len = 0;
  } else if (rig_reply_len >= static_cast<int>(sizeof rig_reply)) {
    // No report is this long: drop it whole rather than decode its tail.
    rig_reply_len = 0;
    skipping_reply = true;
  }
}
