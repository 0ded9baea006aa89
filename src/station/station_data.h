// The station data: what the station file VESKA.MSG gives, read once at
// start-up and only read after that. The two ports and the eight strings,
// at the sizes of the file's lines (terminator included).
#pragma once

extern int pk232_port;  // 1 to 4, COM1 by default
extern int ts440_port;  // 1 to 4, COM2 by default

extern char my_call[15];
extern char my_name[20];
extern char my_qth[25];
extern char log_path[80];
extern char cq_text[80];
extern char qrz_text[80];
extern char equip_path[80];
extern char save_path[80];
