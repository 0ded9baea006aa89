// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The F1 help box with its four pages.
#pragma once

void show_help();
int help_fk();
int help_ctl_fk();
int help_shift_fk();
int help_alt_fk();
