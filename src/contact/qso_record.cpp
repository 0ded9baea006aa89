// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The contact in progress. Zero at start: no contact.
#include "contact/qso_record.h"

QsoRecord qso_rec{};
