// RCVE (F8), XMIT (F10), CMD (F9), the opening and closing lines, and the
// packet connect.
#pragma once

int do_rcve();
int do_xmit();
int do_cmd();
void send_header();
void send_signoff();
int packet_connect();

// Sends `text` to the PK-232 as a command: led by 0x03, ended by a carriage
// return, shown in the transmit pane after "CMD: ".
void send_pk232_command(const char* text);
