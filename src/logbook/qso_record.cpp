// The contact in progress. Zero at start: no contact.
#include "logbook/qso_record.h"

QsoRecord qso_rec{};
