// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "terminal/margins.h"

namespace terminal {

bool margins_offered(int state) { return state == 1 || state == 2 || state == 3; }

void add_margins(Terminfo& caps) {
  caps.set(Cap::kEnmg, "\x1b[?69h");
  caps.set(Cap::kDsmg, "\x1b[?69l");
  caps.set(Cap::kCmg, "\x1b[%i%p1%d;%p2%ds");  // DECSLRM, 1-based
}

}  // namespace terminal
