// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "screen/notices.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "screen/main_screen.h"

namespace {

// Must match the number of NoticeKind values, since the enum value indexes the text array
// directly.
constexpr int kKinds = 3;

struct Notices {
  std::string text[kKinds];
  std::string shown;
  bool flashing = false;
  // Meaningful only while flashing is true.
  std::chrono::steady_clock::time_point flash_until;
};

Notices the_notices;

Notices& notices() { return the_notices; }

std::string joined() {
  std::string line;
  for (const std::string& part : notices().text) {
    // Skipped before the separator is added, so "A", "", "B" gives "A; B".
    if (part.empty()) continue;
    if (!line.empty()) line += "; ";
    line += part;
  }
  return line;
}

void show_if_changed() {
  std::string line = joined();
  if (line == notices().shown) return;
  notices().shown = std::move(line);
  show_notice(notices().shown.c_str());
}

}  // namespace

void set_notice(NoticeKind kind, const char* text) {
  notices().text[static_cast<int>(kind)] = text != nullptr ? text : "";
  // Cancels a running countdown, so a flash text set directly stays until replaced or cleared.
  if (kind == NoticeKind::kFlash) notices().flashing = false;
  show_if_changed();
}

void flash_notice(const char* text) {
  // Must come first, because set_notice resets flashing. Repeating the same text extends its time
  // without a redraw.
  set_notice(NoticeKind::kFlash, text);
  notices().flashing = true;
  notices().flash_until = std::chrono::steady_clock::now() + std::chrono::seconds(kFlashSeconds);
}

void expire_notices() {
  if (!notices().flashing) return;
  if (std::chrono::steady_clock::now() < notices().flash_until) return;
  set_notice(NoticeKind::kFlash, nullptr);
}

long ms_to_notice_expiry() {
  if (!notices().flashing) return -1;
  const auto left = notices().flash_until - std::chrono::steady_clock::now();
  // Rounding up turns 0.4 ms into 1, so a wait does not end early; an overdue flash gives 0,
  // keeping -1 for none.
  return std::max(0L, static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
}

// Bypasses the comparison in show_if_changed, which would skip an unchanged text.
void redraw_notices() { show_notice(notices().shown.c_str()); }
