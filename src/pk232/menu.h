// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The operating-mode menu (F2).
#pragma once

int mode_menu();
