// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The contact in progress; also the layout of every log-file record.
#pragma once

struct QsoRecord {
  char freq[10];
  char mode[6];
  char power[5];
  char date[10];
  char time_on[7];
  char time_off[7];
  char call[16];
  char rst_sent[4];
  char rst_rcvd[4];
  char name[21];
  char qth[31];
  char comments[56];
  char contest[25];
};
static_assert(sizeof(QsoRecord) == 202, "a log record is 202 bytes");

// A contact is in progress exactly while qso_rec.call[0] is not NUL.
extern QsoRecord qso_rec;

inline bool qso_in_progress() { return qso_rec.call[0] != '\0'; }
