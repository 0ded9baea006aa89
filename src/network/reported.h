// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Contacts that other stations report on the network, read as contacts
// worked: from WSJT-X's QSO Logged message and from the ADIF record of its
// Logged ADIF message. Nothing a peer writes is taken as it stands except
// a call made of letters, digits and '/'; a band and a mode are taken as
// the table's own names for them or not at all, a date only when it is one.
#pragma once

#include <string_view>

#include "network/worked.h"
#include "wsjtx/message.h"

namespace network {

// False when the message names no call (or one that is no call).
bool reported_by_qso_logged(const wsjtx::QsoLogged& qso, Worked& worked);
// A site contact: QSO Logged's fields, the mode by the log's own name.
bool reported_by_site_contact(const wsjtx::QsoLogged& qso, Worked& worked);
// The first record of ADIF text (after its header, where it has one).
// False when the text is not ADIF (a field's length past the text, a tag
// never closed) or its record has no call.
bool reported_by_adif(std::string_view adif, Worked& worked);

}  // namespace network
