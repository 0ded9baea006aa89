// The contact log (F5).
#pragma once

int log_contact();
int log_details();
// A contact still in progress when the program ends on a signal: stamps
// time_off and appends it with the details left empty.
void log_contact_on_signal();
