// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Every string for either device goes through here. dest 0 is the PK-232
// (echoed in the transmit pane), any other value the TS-440 (rig_send: not
// shown).
#pragma once

void send_string(int dest, const char* text);
void pk232_command(int dest, const char* text);
// pk232_command for a command that must reach the controller whatever it
// is doing: `text` led by the command character 0x03 and ended by a
// carriage return, shown in the transmit pane after "CMD: ".
void pk232_lead_in_command(const char* text);

// A bare line end between the strings of a message or a sent file: a new
// line in the transmit pane, then a carriage return queued for the PK-232
// (waiting for room, so that a long message arrives whole).
void pk232_line_end();
