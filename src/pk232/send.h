// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Every string for the PK-232 goes through here, echoed in the transmit
// pane; the TS-440's commands go through rig_send (ts440/rig_send.h),
// never shown.
#pragma once

// `text` to the PK-232, each byte waiting for room on the line.
void pk232_send(const char* text);
// The same after "CMD: " on a new line of the transmit pane.
void pk232_command(const char* text);
// pk232_command for a command that must reach the controller whatever it
// is doing: `text` led by the command character 0x03 and ended by a
// carriage return, shown in the transmit pane after "CMD: ".
void pk232_lead_in_command(const char* text);

// A bare line end between the strings of a message or a sent file: a new
// line in the transmit pane, then a carriage return queued for the PK-232
// (waiting for room, so that a long message arrives whole).
void pk232_line_end();
