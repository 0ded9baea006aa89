#include "logbook/log.h"

int log_contact() { return 0; }
int log_details() { return 0; }
void log_contact_on_signal() {}
