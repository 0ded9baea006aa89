// First stage of start-up: the station file, the printer, both ports.
#pragma once

#include <cstddef>
#include <cstdio>

void start_up();
void read_station_line(char* buffer, int size);

// One station-file line into `buffer` (at most size - 1 characters, without
// its line end). A longer line is cut to fit and the rest of it is skipped.
// Returns -1 when nothing could be read.
int read_field_line(FILE* stream, char* buffer, int size);
// The first digit 1 to 4 in `line`, or `current` when there is none.
int scan_port_digit(const char* line, int current);
