// RCVE (F8), XMIT (F10), CMD (F9), the opening and closing lines, and the
// packet connect.
#pragma once

int do_rcve();
int do_xmit();
int do_cmd();
void send_header();
void send_signoff();
int packet_connect();
