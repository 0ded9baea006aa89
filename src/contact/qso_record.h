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

// The form takes the contest field's first 20 characters. Its last five
// bytes (offsets 197 to 201) hold the contest serial sent in the contact,
// in digits ("001"), and are all NUL for a contact that sent none.
inline constexpr unsigned kContestTyped = 20;
inline constexpr unsigned kSerialSize = sizeof(QsoRecord::contest) - kContestTyped;
inline char* record_serial(QsoRecord& record) { return record.contest + kContestTyped; }
inline const char* record_serial(const QsoRecord& record) { return record.contest + kContestTyped; }

// A contact is in progress exactly while qso_rec.call[0] is not NUL.
extern QsoRecord qso_rec;

inline bool qso_in_progress() { return qso_rec.call[0] != '\0'; }
