// The TS-440's information reports, decoded onto the status line.
#pragma once

extern char rig_reply[39];
extern int rig_reply_len;
extern char rig_freq[10];
extern int rig_mode;
extern const char* const ts440_mode_names[7];

int rig_decode();
