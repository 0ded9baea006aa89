// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// F7: VFO A or B with a frequency in kilohertz, or a memory channel.
#include "ts440/vfo.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "screen/box.h"
#include "screen/video.h"
#include "ts440/rig.h"
#include "ts440/rig_send.h"

namespace {

constexpr int kEscape = 27;
constexpr int kCommandSize = 22;
constexpr int kFreqMax = 13;  // characters the entry takes
constexpr int kWholeDigits = 5;  // kilohertz below 100 MHz
constexpr int kFractionDigits = 3;  // 100 Hz, 10 Hz, 1 Hz
constexpr int kKiloPos = 9;  // the 1 kHz digit in "FA...;"

// The first question: 'A', 'B' or 'M', or 0 for Escape.
int read_vfo_choice() {
  for (;;) {
    const int key = get_upper_key();
    if (key == kEscape) return 0;
    if (key == 'A' || key == 'B' || key == 'M') return key;
  }
}

// Only digits and at most one point, with something other than zero in
// them: 0 Hz is not a frequency.
bool is_frequency(const char* text, int length, int point) {
  bool nonzero = false;
  for (int k = 0; k < length; ++k) {
    if (k == point) continue;
    if (!std::isdigit(static_cast<unsigned char>(text[k]))) return false;
    if (text[k] != '0') nonzero = true;
  }
  return nonzero;
}

}  // namespace

int channel_entry(char* command) {
  command[2] = '\0';
  int typed = get_field(command, 2, 0);
  if (typed == -1) return -1;
  if (typed == 0) {
    command[0] = '\0';
    return 0;
  }
  // Decimal digits after any blanks and a plus sign; none gives channel 0.
  const char* p = command;
  while (*p == ' ') ++p;
  if (*p == '+') ++p;
  int channel = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) channel = channel * 10 + (*p++ - '0');
  std::snprintf(command, kCommandSize, "MC %02d;", channel);
  return 0;
}

int freq_entry(char* command, int vfo) {
  std::snprintf(command, kCommandSize, "F%c00000000000;", vfo);
  vid_puts("Frequency: ");
  char typed[kFreqMax + 1] = {};
  int length = get_field(typed, kFreqMax, 0);
  if (length == -1) return -1;
  if (length == 0) {  // Enter alone: select the VFO, change no frequency
    command[0] = '\0';
    return 0;
  }
  const char* dot = std::strchr(typed, '.');
  int point = dot ? static_cast<int>(dot - typed) : length;
  int fraction = dot ? length - point - 1 : 0;
  if (point > kWholeDigits || fraction > kFractionDigits || !is_frequency(typed, length, point)) return length;
  std::memcpy(command + kKiloPos + 1 - point, typed, static_cast<size_t>(point));
  if (fraction > 0) std::memcpy(command + kKiloPos + 1, typed + point + 1, static_cast<size_t>(fraction));
  return 0;
}

int vfo_dialog() {
  box_open(5, 11, 8, 62);
  gotoxy(13, 6);
  vid_puts("VFO A or B, Memory (A,B,M): ");
  int choice = read_vfo_choice();
  if (choice == 0) {
    box_close();
    return 0;
  }
  vid_putc(choice);
  gotoxy(13, 7);
  char command[kCommandSize] = {};
  if (choice == 'M') {
    vid_puts("Memory Channel: ");
    if (channel_entry(command) == 0) {
      if (command[0]) rig_send(command);
      rig_send("FN2;");
    }
  } else if (freq_entry(command, choice) == 0) {
    if (command[0]) {
      rig_watch_frequency(command);
      rig_send(command);
    }
    rig_send(choice == 'A' ? "FN0;" : "FN1;");
  }
  box_close();
  return 1;
}
