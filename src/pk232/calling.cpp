#include "pk232/calling.h"

char selcal_code[5];

int send_cq() { return 0; }
int send_qrz() { return 0; }
int send_call() { return 0; }
int arq_link() { return 0; }
