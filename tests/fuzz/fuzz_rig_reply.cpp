// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The TS-440's replies: any bytes, collected up to each ';' and decoded
// onto the status line, leave the collector and the decoded state in range
// and write nothing outside the status line's FREQ and PTT fields (and the
// bottom frame line's notice of a refused frequency).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dos/console.h"
#include "fuzz_support.h"
#include "machine/text_screen.h"
#include "ts440/rig.h"

namespace {

// The status line's row (0-based) and the columns the decoder may write,
// 1-based: FREQ (3-19 below 100 MHz, to 20 above it, from 2 at a gigahertz
// and more: between the frame and the separator at 21) and PTT (49-54); and
// the bottom frame line, where a refusal of the frequency F7 asked for is
// shown.
constexpr int kStatusRow = 1;
constexpr int kBottomRow = 24;
bool writable(int col) { return (col >= 2 && col <= 20) || (col >= 49 && col <= 54); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  clrscr();
  // A ';' ends whatever an earlier input left: a reply being collected or
  // an over-long one being skipped.
  rig_collect(';');
  rig_reply_len = 0;
  // Every input is the rig's answer to a frequency F7 has just sent.
  rig_watch_frequency("FA00014500000;");
  for (size_t i = 0; i < size; ++i) {
    rig_collect(data[i]);  // stored whole, all eight bits, as the main loop does
    FUZZ_CHECK(rig_reply_len >= 0 && rig_reply_len < static_cast<int>(sizeof rig_reply));
    FUZZ_CHECK(rig_mode >= 0 && rig_mode <= 6);
  }
  FUZZ_CHECK(std::memchr(rig_freq, '\0', sizeof rig_freq) != nullptr);
  for (int row = 0; row < machine::kRows; ++row)
    for (int col = 0; col < machine::kCols; ++col) {
      if ((row == kStatusRow && writable(col + 1)) || row == kBottomRow) continue;
      FUZZ_CHECK(machine::cell_at(row, col).ch == ' ');
    }
  return 0;
}
