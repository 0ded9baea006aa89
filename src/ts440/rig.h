// The TS-440's information reports, decoded onto the status line.
#pragma once

extern char rig_reply[39];
extern int rig_reply_len;
extern char rig_freq[10];
extern int rig_mode;
extern const char* const ts440_mode_names[7];
// The PTT field's labels for the transmit/receive digit 0 and 1. The
// operating-mode names show the same two as their entries 12 and 13.
inline constexpr const char* ptt_labels[2] = {"RCVE", "XMIT"};

// Decodes the reply in rig_reply (rig_reply_len characters, its ';' last).
// Returns 1 for an information report shown, 0 for anything else.
int rig_decode();

// One byte from the TS-440 into rig_reply; at each ';' the reply is decoded
// and collecting starts again. A reply that fills rig_reply without a ';'
// is dropped whole, up to and including its ';'.
void rig_collect(int byte);
