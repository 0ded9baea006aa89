// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// What the other station sent of itself, read from TEXT IN's lines for the
// log form: its operator's name ("NAME JORN", "OP JORN", "MY NAME IS
// JORN"), its QTH ("QTH OAKRIDGE") and the report it gave ("UR RST 589",
// "RST 589", "UR 589", "5NN"), the most recent of each.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Heard {
  std::string name, qth, rst;
};

// The other station's words in `lines` (oldest first). A transmission
// opens with "X DE Y": from a "DE" before `my_call` on, the lines are this
// station's own echo and count for nothing, from one before `his_call` on
// they are the other station's again.
Heard heard_in(const std::vector<std::string>& lines, std::string_view my_call, std::string_view his_call);
