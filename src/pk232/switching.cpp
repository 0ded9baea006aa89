#include "pk232/switching.h"

int do_rcve() { return 0; }
int do_xmit() { return 0; }
int do_cmd() { return 0; }
void send_header() {}
void send_signoff() {}
int packet_connect() { return 0; }
