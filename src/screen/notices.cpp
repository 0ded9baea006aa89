// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "screen/notices.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "screen/main_screen.h"

namespace {

constexpr int kKinds = 3;

struct Notices {
  std::string text[kKinds];
  std::string shown;
  std::time_t flash_until = 0;  // 0: no flash shown
};

Notices the_notices;

Notices& notices() { return the_notices; }

std::string joined() {
  std::string line;
  for (const std::string& part : notices().text) {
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
  if (kind == NoticeKind::kFlash) notices().flash_until = 0;
  show_if_changed();
}

void flash_notice(const char* text) {
  set_notice(NoticeKind::kFlash, text);
  notices().flash_until = std::time(nullptr) + kFlashSeconds;
}

void expire_notices() {
  if (notices().flash_until == 0) return;
  if (std::time(nullptr) < notices().flash_until) return;
  set_notice(NoticeKind::kFlash, nullptr);
}

void redraw_notices() { show_notice(notices().shown.c_str()); }
