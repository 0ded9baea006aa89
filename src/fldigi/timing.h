// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// How often fldigi is asked, and how long it is waited for. The waits are
// the program's own, shortened by VESKA_TIME_SCALE (host::scaled); the
// asking periods set how soon text shows, and are not.
#pragma once

#include <chrono>

namespace fldigi::timing {

using namespace std::chrono_literals;

// Decoded text is asked for this often: it reaches the screen within this
// and one answer's time.
inline constexpr std::chrono::milliseconds kReceivePoll = 40ms;
// While the transmitter is keyed: what has gone out (the echo) and whether
// fldigi is back to receive.
inline constexpr std::chrono::milliseconds kTransmitPoll = 100ms;
// An answer slower than this loses the connection.
inline constexpr std::chrono::seconds kAnswerTimeout = 5s;
// A lost fldigi is tried again this often.
inline constexpr std::chrono::seconds kRetry = 2s;

}  // namespace fldigi::timing
