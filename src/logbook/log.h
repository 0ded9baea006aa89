// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The contact log (F5).
#pragma once

#include <string>

// The ADIF copy of the log (VESKA_ADIF, set at start-up), or nullptr for
// none.
extern const char* adif_path;
// The contest the ADIF copy names in each record's CONTEST_ID
// (VESKA_CONTEST, set at start-up), or nullptr for none. The log's own
// CONTEST field is the exchange received.
extern const char* adif_contest;
// The station's locator (VESKA_GRID, upper case) and operator
// (VESKA_OPERATOR) for every record it passes on, "" for none; set at
// start-up.
extern std::string station_grid, station_operator;

#include "export/export.h"

struct QsoRecord;

// A contact's ADIF record as the ADIF copy gets it (its station call and
// contest), for whoever passes contacts on in ADIF.
std::string adif_copy_record(const exports::Contact& contact);

// Called with each record once it is on disk in the log file (set at
// start-up by whoever passes contacts on; nullptr for nobody).
void set_contact_listener(void (*listener)(const QsoRecord& record));

// The mode a contact started now is logged with: the transceiver's where
// it names one (LSB, USB, CW, FM, AM), else the PK-232's.
const char* current_mode_name();

// The other operator's name for the messages' <HISNAME>: the form's, else
// what the contact's received text named.
std::string contact_name();
// The report to send: the form's RST Sent, else the mode's usual one.
std::string report_to_send();
// The report offered where the operator gives none: 59 in the voice modes,
// 599 in the others, "" in PACKET, which has none.
const char* usual_report();
// The contest serial of the contact now being made ("001"): one more than
// the contacts of the contest in the log (VESKA_CONTEST: those that
// carry a serial; none named: all of them), three digits at least. Once
// taken, the contact's record keeps it when it is logged.
std::string contest_serial();

int log_contact();
int log_details();
// A contact still in progress when the program ends on a signal: stamps
// time_off (unless F5 already did) and appends it without a dialogue, its
// details empty unless the form had been completed (a write that failed
// and waits at REDO/ABORT).
void log_contact_on_signal();
// Offers the ADIF copy what it has not taken yet (a FIFO or a device that
// is slow to take it), and tells once when it has taken nothing for ten
// seconds; the main loop calls it on every pass.
void log_service();
// Milliseconds until log_service has text to offer again, or -1 for none.
long log_ms_to_service();
// At the end of the program: what the ADIF copy still holds is given a
// moment (within the way out's budget, host/events.h), then it is closed;
// what it never took is dropped, and the result says so for standard
// error.
std::string log_close();
