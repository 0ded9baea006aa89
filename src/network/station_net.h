// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The station on the shack's network, and worked before. With VESKA_UDP
// set, VESKA speaks WSJT-X's UDP messages to a logger or a multicast group:
// a Heartbeat at start and every 15 s, a Status when the dial frequency,
// mode, PTT or QSO call changes, QSO Logged and Logged ADIF for each
// contact on disk, Close at the end. From the group it takes the contacts
// other stations log into the worked-before table, which the station's own
// log file fills at start (on a thread of its own) and its own contacts
// keep current. The bottom frame line says whether the QSO call was worked.
#pragma once

#include <string>

struct QsoRecord;

// Starts reading the log file into the worked-before table and opens the
// socket VESKA_UDP names (nothing when it is unset); false and why when
// the socket cannot be opened.
bool network_start(std::string& error);

// Once a main pass: a Status when something it carries has changed, and
// the worked-before notice when the QSO call (or what is known of it) has.
void network_service();

// The log's listener: a contact on disk.
void network_contact_logged(const QsoRecord& record);

// At the end: stops reading the log file if it still is, sends Close and
// closes the socket. Returns a line for standard error that counts what
// went and came (empty without VESKA_UDP).
std::string network_stop();
