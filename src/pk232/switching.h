// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// RCVE (F8), XMIT (F10), CMD (F9), the opening and closing lines, and the
// packet connect.
#pragma once

int do_rcve();
int do_xmit();
int do_cmd();
void send_header();
void send_signoff();
int packet_connect();

// A packet connect while a contact is in progress first has that contact
// recorded by `record` (the log's F5 routine, which the program hands in at
// start-up), so that the switching routines need not know the log.
void set_contact_recorder(int (*record)());
