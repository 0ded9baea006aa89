// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The F1 help box with its four pages.
#pragma once

#include <string>

void show_help();
int help_fk();
int help_ctl_fk();
int help_shift_fk();
int help_alt_fk();

// The widest label a message key shows on the Ctrl page.
inline constexpr int kHelpLabelWidth = 8;
// Ctrl-F`n`'s label on the Ctrl page (Ctrl-F2's, CLEAR XOFF, stays).
void set_ctrl_help_label(int n, const char* label);
// Ctrl-F`n`'s label as the Ctrl page shows it: the first kHelpLabelWidth
// characters, Ctrl-F2's whole; "" for a key without one.
std::string ctrl_help_label(int n);
