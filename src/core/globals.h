// The core's shared state: the two ports, the transmit flag, the typed-line
// counter, the capture and printer switches with their streams, and the
// station data read from VESKA.MSG, and where the log's ADIF copy goes.
#pragma once

#include <cstdio>

extern int pk232_port;
extern int ts440_port;
extern int xmit_mode;
extern int type_col;
extern int save_on;
extern int print_on;
extern FILE* save_fp;
extern FILE* print_fp;

extern char my_call[15];
extern char my_name[20];
extern char my_qth[25];
extern char log_path[80];
extern char cq_text[80];
extern char qrz_text[80];
extern char equip_path[80];
extern char save_path[80];
// The ADIF copy of the log (VESKA_ADIF), or nullptr for none.
extern const char* adif_path;
