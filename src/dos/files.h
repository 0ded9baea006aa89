// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Making appended data durable, cutting a file back, and reading a line of
// text the way a DOS text stream delivers it; outputs that never hold the
// program; and telling whether two names are one file.
#pragma once

#include <cstddef>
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
// Opens the file at `path` as fopen() does with `mode` ("r", "rb", "ab",
// "w"...), but only a regular file, and without waiting: a FIFO without a
// writer, or a device that never answers, cannot hold the program in the
// open, and neither it nor a directory or socket is kept (a FIFO's or a
// device's text might never end). nullptr on failure, with errno set (the
// open's; EISDIR for a directory, EINVAL for any other file that is no
// regular one) and `why` the reason in words: "No such file or directory",
// "Is a FIFO, not a file".
FILE* open_regular_file(const char* path, const char* mode, std::string& why);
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
// Opens `path` for writing (created if need be, appended to or truncated)
// so that neither the open nor any write waits: a FIFO without a reader
// fails at once, and a device or a pipe that takes nothing takes nothing
// (write_some). Never the controlling terminal. nullptr on failure, with
// `*no_reader` set when it was a FIFO without a reader.
FILE* open_output(const char* path, bool append, bool* no_reader = nullptr);
// Writes what the file behind `stream` takes now of `size` bytes at `data`,
// without waiting and past the stream's buffer: the count taken, 0 when it
// takes nothing now, -1 when the write failed.
long write_some(FILE* stream, const char* data, size_t size);
// Waits at most `ms` milliseconds for the file behind `stream` to take
// more; true when it may.
bool wait_writable(FILE* stream, int ms);
// Whether the file behind `stream` is a regular file, whose writes are
// taken whole at once.
bool is_regular_file(FILE* stream);
// Whether the two names are one file: the same device and inode once both
// exist (through links or not), else the same path once made absolute.
bool same_file(const char* a, const char* b);
// Whether `stream` is the file at `path`.
bool same_file(FILE* stream, const char* path);
