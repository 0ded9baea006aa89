// The contact in progress. Zero at start: no contact.
#include "contact/qso_record.h"

QsoRecord qso_rec{};
