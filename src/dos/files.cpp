// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "dos/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

// Wraps POSIX file calls behind stdio streams. The two openers pass O_NONBLOCK to open() and hand
// the descriptor to a stream that then owns it. open_regular_file drops the flag once fstat has
// shown a regular file, while open_output keeps it, so its callers pair write_some with
// wait_writable. The path helpers compare device and inode first and fall back to path text only
// when a file is absent.
int flush_to_disk(FILE* stream) {
  if (std::fflush(stream) != 0) return -1;
  if (fsync(fileno(stream)) == 0) return 0;
  return errno == EINVAL ? 0 : -1;  // EINVAL: a special file, nothing to sync
}

long file_size(const char* path) {
  struct stat info {};
  if (stat(path, &info) != 0) return -1;
  return static_cast<long>(info.st_size);
}

int truncate_file(const char* path, long size) { return truncate(path, static_cast<off_t>(size)) == 0 ? 0 : -1; }

namespace {

// The open() flags for an fopen() mode; never a wait, never a terminal
// taken as the controlling one.
int open_flags(const char* mode) {
  // "ab" gives O_WRONLY, O_CREAT and O_APPEND; the b changes nothing. A 'w' empties the file in
  // the open itself.
  const bool both = std::strchr(mode, '+') != nullptr;
  int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  switch (mode[0]) {
    case 'w': return flags | (both ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return flags | (both ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return flags | (both ? O_RDWR : O_RDONLY);
  }
}

// What a file that is no regular one is, in the system's style of words.
const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return std::strerror(EISDIR);
  if (S_ISFIFO(mode)) return "Is a FIFO, not a file";
  if (S_ISSOCK(mode)) return "Is a socket, not a file";
  return "Is a device, not a file";
}

}  // namespace

FILE* open_regular_file(const char* path, const char* mode, std::string& why) {
  const int fd = open(path, open_flags(mode), 0666);
  if (fd < 0) {
    why = std::strerror(errno);
    return nullptr;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    // close() may change errno, so the fstat error is kept and put back for the caller.
    const int error = errno;
    why = std::strerror(error);
    close(fd);
    errno = error;
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    why = kind_of(info.st_mode);
    close(fd);
    // Set after close(), which could overwrite it. start_up tells a directory or device from an
    // absent file by these two values.
    errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return nullptr;
  }
  // A regular file never waits: the flag goes, so the stream reads and
  // writes as any other.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* stream = fdopen(fd, mode);
  if (stream == nullptr) {
    why = std::strerror(errno);
    close(fd);
  }
  return stream;
}

// "AB\r\n" fills three characters, "AB\n". A carriage return without a line feed is kept, and the
// character read after it is pushed back. A last line without a line feed is still returned.
char* read_text_line(char* buf, int size, FILE* stream) {
  int n = 0;
  while (n < size - 1) {
    int c = std::getc(stream);
    if (c == EOF) break;
    if (c == '\r') {
      int next = std::getc(stream);
      if (next == '\n') c = '\n';
      else if (next != EOF) std::ungetc(next, stream);
    }
    buf[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (n == 0) return nullptr;
  buf[n] = '\0';
  return buf;
}

std::string installed_doc_path(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  // A program at /opt/x/bin/veska, with bin as the configured directory name, looks under /opt/x;
  // a program run from a build directory of another name skips this.
  if (!error && program.parent_path().filename() == fs::path(VESKA_INSTALL_BINDIR).filename()) {
    const fs::path here = program.parent_path().parent_path() / VESKA_INSTALL_DOCDIR / name;
    if (fs::exists(here, error)) return here.string();
  }
  return (fs::path(VESKA_INSTALL_FULL_DOCDIR) / name).string();
}

FILE* open_output(const char* path, bool append, bool* no_reader) {
  const int flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  const int fd = open(path, flags, 0666);
  // Read errno before any other call: ENXIO is what a write-only, non-blocking open of a FIFO
  // without a reader gives.
  if (no_reader != nullptr) *no_reader = fd < 0 && errno == ENXIO;
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, append ? "a" : "w");
  if (stream == nullptr) close(fd);
  return stream;
}

// Text still in the stream's buffer is not sent first, so mixing this with fputs can change the
// order. Fewer than `size` bytes may be taken; the caller keeps the rest.
long write_some(FILE* stream, const char* data, size_t size) {
  if (size == 0) return 0;
  for (;;) {
    const ssize_t n = write(fileno(stream), data, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

bool wait_writable(FILE* stream, int ms) {
  pollfd p{fileno(stream), POLLOUT, 0};
  // A time-out, an interrupted poll and an error without POLLOUT all give false.
  return poll(&p, 1, ms) > 0 && (p.revents & POLLOUT) != 0;
}

bool is_regular_file(FILE* stream) {
  struct stat info {};
  return fstat(fileno(stream), &info) == 0 && S_ISREG(info.st_mode);
}

namespace {

// Inode numbers are unique only within one device, so both must match.
bool same_inode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

bool same_file(const char* a, const char* b) {
  struct stat sa {
  }, sb{};
  // With either file absent there is no inode to compare, so links in the existing part of each
  // path are resolved and the paths compared.
  if (stat(a, &sa) == 0 && stat(b, &sb) == 0) return same_inode(sa, sb);
  std::error_code ea, eb;
  const auto pa = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ea), ea);
  const auto pb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, eb), eb);
  return !ea && !eb && pa == pb;
}

// Unlike the overload for two names, a path that does not exist gives false.
bool same_file(FILE* stream, const char* path) {
  struct stat sa {
  }, sb{};
  return fstat(fileno(stream), &sa) == 0 && stat(path, &sb) == 0 && same_inode(sa, sb);
}
