/*
 * Sends nothing: the int functions only return 0.
 */
#include "logbook/files.h"

FILE* send_fp = nullptr;

int send_data_file() { return 0; }
int send_equip_file() { return 0; }
// Leaves `stream` open and its position unchanged.
void send_text_file(FILE* stream) { (void)stream; }
int send_data_box() { return 0; }
