// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// DOS stream names that have no file behind them on Linux.
#pragma once

#include <cstdio>

// fopen(), except that "PRN:" opens the printer: what VESKA_PRN names (a
// file path, created or truncated, or "|command" piped to a command such as
// lpr), else /dev/usb/lp0 or /dev/lp0 where one is writable, else nothing
// (nullptr).
FILE* dos_fopen(const char* name, const char* mode);
// fclose() for any stream dos_fopen returned. A printer command is waited
// for at most 0.8 s, then its process group is ended; EOF when the
// close failed or the command did not end well by itself.
int dos_fclose(FILE* stream);
// The file that VESKA_PRN names as the printer, or nullptr when it names a
// command or nothing.
const char* dos_printer_path();
// The file that VESKA_ADIF names, to which every logged contact is also
// appended as an ADIF record; nullptr when it is unset or empty.
const char* dos_adif_path();
// The operator's messages file that VESKA_MACROS names, or nullptr.
const char* dos_messages_path();
// The contest that VESKA_CONTEST names, for the ADIF copy's CONTEST_ID;
// nullptr when it is unset or empty.
const char* dos_contest_name();
// The station's Maidenhead locator (VESKA_GRID) and its operator's call
// (VESKA_OPERATOR), or nullptr when unset.
const char* dos_station_grid();
const char* dos_station_operator();
