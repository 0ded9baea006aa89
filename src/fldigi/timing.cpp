// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "fldigi/timing.h"

namespace fldigi::timing {

std::chrono::steady_clock::duration scaled(std::chrono::steady_clock::duration wait) { return wait; }

}  // namespace fldigi::timing
