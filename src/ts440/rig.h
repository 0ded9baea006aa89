// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The TS-440's information reports, decoded onto the status line.
#pragma once

#include <chrono>

// The transceiver as last reported, and the reply being collected. One
// object, so that a test starts from the state before the first report
// with `rig_state = {}`; each part keeps its own name.
struct RigState {
  char rig_reply[39] = {};
  int rig_reply_len = 0;
  bool skipping_reply = false;  // the rest of an over-long reply, up to its ';'
  char rig_freq[12] = {};  // kilohertz, " 7040.000" to "99999999.999"
  int rig_mode = 0;
  // A frequency set from F7 that the rig has not yet taken or refused: its
  // eleven digits in hertz ("" for none), until when a refusal counts.
  char asked_hz[12] = {};
  std::chrono::steady_clock::time_point asked_until;
  int rig_ptt = 0;  // the transmit digit: 1 while the rig transmits
  int freq_shown_from = 0, freq_shown_to = 0;  // the FREQ field's columns written last, 0 for none
};
extern RigState rig_state;

inline char (&rig_reply)[39] = rig_state.rig_reply;
inline int& rig_reply_len = rig_state.rig_reply_len;
inline char (&rig_freq)[12] = rig_state.rig_freq;
inline int& rig_mode = rig_state.rig_mode;
inline int& rig_ptt = rig_state.rig_ptt;
extern const char* const ts440_mode_names[7];
// The PTT field's labels for the transmit/receive digit 0 and 1. The
// operating-mode names show the same two as their entries 12 and 13.
inline constexpr const char* ptt_labels[2] = {"RCVE", "XMIT"};

// Decodes the reply in rig_reply (rig_reply_len characters, its ';' last).
// Returns 1 for an information report shown, 0 for anything else.
int rig_decode();

// F7 has sent `command` ("FA00014500000;" or "FB..."): a refusal ("?;")
// that comes before the rig reports that frequency shows "14500.000 KHZ
// REFUSED" in the bottom frame line for a moment.
inline constexpr int kRefusalWaitSeconds = 2;
void rig_watch_frequency(const char* command);

// One byte from the TS-440 into rig_reply; at each ';' the reply is decoded
// and collecting starts again. A reply that fills rig_reply without a ';'
// is dropped whole, up to and including its ';'.
void rig_collect(int byte);
