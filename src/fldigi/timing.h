// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// How often fldigi is asked, and how long it is waited for.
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

// The program's own waits, as the run-time time scale shortens them.
std::chrono::steady_clock::duration scaled(std::chrono::steady_clock::duration wait);

}  // namespace fldigi::timing
