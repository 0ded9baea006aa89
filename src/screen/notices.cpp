// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "screen/notices.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/time_scale.h"
#include "screen/main_screen.h"

namespace {

// Sizes the array that set_notice_forms indexes by NoticeKind, so it must grow with that enum.
constexpr int kKinds = 3;

struct Notices {
  std::vector<std::string> text[kKinds];  // each kind's forms, the fullest first
  // The joined text last handed to show_notice, before it is cut to the line's width.
  std::string shown;
  bool flashing = false;
  std::chrono::steady_clock::time_point flash_until;
};

Notices the_notices;

Notices& notices() { return the_notices; }

// The kinds' texts joined, each kind's form the fullest that fits beside
// the others' shortest.
std::string joined() {
  const auto& kinds = notices().text;
  // First the length with every kind at its shortest, separators included; the loop below then
  // raises it by what each chosen form adds. Earlier kinds so get the room first: with forms of 30
  // and 10, then 50 and 20, the sum starts at 32, the 30 fits (22 + 30) and makes it 52, and the
  // 50 does not (32 + 50 is over 74), so the 20 is taken.
  std::size_t shortest = 0;
  for (const auto& forms : kinds)
    if (!forms.empty()) shortest += forms.back().size() + (shortest != 0 ? 2 : 0);
  std::string line;
  for (const auto& forms : kinds) {
    if (forms.empty()) continue;
    const std::size_t others = shortest - forms.back().size();
    const auto fits = std::find_if(forms.begin(), forms.end(), [&](const std::string& form) {
      return others + form.size() <= static_cast<std::size_t>(kNoticeWidth);
    });
    const std::string& form = fits != forms.end() ? *fits : forms.back();
    if (!line.empty()) line += "; ";
    line += form;
    shortest += form.size() - forms.back().size();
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
  std::vector<std::string> forms;
  if (text != nullptr && *text != '\0') forms.emplace_back(text);
  set_notice_forms(kind, std::move(forms));
}

void set_notice_forms(NoticeKind kind, std::vector<std::string> forms) {
  notices().text[static_cast<int>(kind)] = std::move(forms);
  // Any new kFlash text drops the running deadline; one set without flash_notice stays until it is
  // replaced or cleared.
  if (kind == NoticeKind::kFlash) notices().flashing = false;
  show_if_changed();
}

void flash_notice(const char* text) {
  set_notice(NoticeKind::kFlash, text);
  // Has to follow set_notice, which resets the flag. Flashing the same text again draws nothing
  // but renews the time.
  notices().flashing = true;
  notices().flash_until = std::chrono::steady_clock::now() + host::scaled(std::chrono::seconds(kFlashSeconds));
}

void expire_notices() {
  if (!notices().flashing) return;
  if (std::chrono::steady_clock::now() < notices().flash_until) return;
  set_notice(NoticeKind::kFlash, nullptr);
}

long ms_to_notice_expiry() {
  if (!notices().flashing) return -1;
  const auto left = notices().flash_until - std::chrono::steady_clock::now();
  // Rounded up, so that a wait of this length does not end before the deadline; an overdue one
  // gives 0.
  return std::max(0L, static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
}

// Skips the comparison in show_if_changed, which would find the text unchanged and draw nothing.
void redraw_notices() { show_notice(notices().shown.c_str()); }
