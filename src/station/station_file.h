// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The station file VESKA.MSG: its ten lines and the reader of one line,
// shared by start-up and veska-log.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The lines in the order they are read.
enum StationLine : int {
  kLinePk232Port,
  kLineTs440Port,
  kLineCall,
  kLineName,
  kLineQth,
  kLineLogPath,
  kLineCq,
  kLineQrz,
  kLineEquipPath,
  kLineSavePath,
  kStationLines,
};
// Each line's buffer in bytes, terminator included: a longer line is cut.
inline constexpr int station_line_sizes[kStationLines] = {20, 20, 15, 20, 25, 80, 80, 80, 80, 80};

// One station-file line into `buffer` (at most size - 1 characters, without
// its line end). A longer line is cut to fit and the rest of it is skipped.
// Returns -1 when nothing could be read.
int read_field_line(FILE* stream, char* buffer, int size);
// The first digit 1 to 4 in `line`, or `current` when there is none.
int scan_port_digit(const char* line, int current);
// Reads the lines as start-up does, each cut to its buffer, until the last
// or until one cannot be read: `lines` holds those read.
void read_station_lines(FILE* stream, std::vector<std::string>& lines);

// Enters the station directory that -C names (veska and veska-log), each
// of `directories` in turn as git -C does, so "-C a -C b" is a/b. A
// directory that cannot be entered gets one line on standard error, after
// `program`'s name, and false.
bool enter_station_directory(const char* program, const std::vector<std::string>& directories);
