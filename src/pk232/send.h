// Every string for either device goes through here. dest 0 is the PK-232
// (echoed in the transmit pane), any other value the TS-440 (not shown).
#pragma once

void send_string(int dest, const char* text);
void pk232_command(int dest, const char* text);
