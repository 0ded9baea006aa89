// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Making appended data durable, cutting a file back, and reading a line of
// text the way a DOS text stream delivers it.
#pragma once

#include <cstdio>
#include <string>

// Flushes the stream and asks the system to put its data on the disk.
// Returns 0, or -1 when either step fails. A stream on a device that has
// nothing to sync (a pipe, a terminal, /dev/null) counts as committed.
int flush_to_disk(FILE* stream);
// The size of the file at `path` in bytes, or -1 when it cannot be read.
long file_size(const char* path);
// Cuts the file at `path` back to `size` bytes. Returns 0 or -1.
int truncate_file(const char* path, long size);
// Opens the file at `path` for reading as text; nullptr when it cannot be
// opened or is no regular file: a directory, which DOS would not open as a
// file either, or a device or FIFO, whose text might never end.
FILE* open_text_file(const char* path);
// fgets() on a text stream: at most size - 1 characters, up to and
// including a line feed, with a carriage return and line feed stored in the
// file delivered as the line feed alone. Returns buf, or nullptr when
// nothing was read (end of file or a read error).
char* read_text_line(char* buf, int size, FILE* stream);

// The path of `name` in the installed documentation (share/doc/veska/...):
// under the prefix the running program was installed to (its bin/'s
// parent), where the file is there, else under the prefix this build
// installs to.
std::string installed_doc_path(const std::string& name);
