#include "station/station_data.h"

int pk232_port = 1;
int ts440_port = 2;

char my_call[15];
char my_name[20];
char my_qth[25];
char log_path[80];
char cq_text[80];
char qrz_text[80];
char equip_path[80];
char save_path[80];
