// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// veska-web's lines on standard error, written by a thread of their own so
// that a standard error nobody reads never holds the server: lines that
// find kLogQueued bytes waiting are dropped and counted, and the count is
// said once the writer is through again.
#pragma once

#include <cstddef>

namespace web {

inline constexpr size_t kLogQueued = size_t{64} * 1024;

// One line, printf-style, "veska-web: " before it and a newline after.
[[gnu::format(printf, 1, 2)]] void say(const char* format, ...);
// Waits at most `ms` for the lines said to be written (before exit).
void flush_log(int ms);

}  // namespace web
