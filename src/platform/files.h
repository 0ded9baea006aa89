// Making appended data durable, and cutting a file back, as DOS offered
// them (commit file, set file size).
#pragma once

#include <cstdio>

// Flushes the stream and asks the system to put its data on the disk.
// Returns 0, or -1 when either step fails.
int dos_commit(FILE* stream);
// The size of the file at `path` in bytes, or -1 when it cannot be read.
long dos_file_size(const char* path);
// Cuts the file at `path` back to `size` bytes. Returns 0 or -1.
int dos_truncate(const char* path, long size);
