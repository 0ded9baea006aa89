#include "ts440/vfo.h"

int vfo_dialog() { return 0; }
int channel_entry(char* command) { (void)command; return 0; }
int freq_entry(char* command, int vfo) { (void)command; (void)vfo; return 0; }
