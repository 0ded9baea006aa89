/*
 * Wraps stdio and POSIX file calls, reporting failure as -1 or nullptr; the caller closes any
 * stream it gets.
 */
#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int flush_to_disk(FILE* stream) {
  // fsync covers only what the kernel holds, so stdio's buffer goes first.
  if (std::fflush(stream) != 0) return -1;
  if (fsync(fileno(stream)) == 0) return 0;
  return errno == EINVAL ? 0 : -1;  // EINVAL: a special file, nothing to sync
}

long file_size(const char* path) {
  struct stat info {};
  if (stat(path, &info) != 0) return -1;
  return static_cast<long>(info.st_size);
}

int truncate_file(const char* path, long size) {
  return truncate(path, static_cast<off_t>(size)) == 0 ? 0 : -1;
}

FILE* open_text_file(const char* path) {
  FILE* stream = std::fopen(path, "r");
  struct stat info {};
  // On Linux fopen opens a directory for reading; only the reads fail.
  if (stream && fstat(fileno(stream), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(stream);
    return nullptr;
  }
  return stream;
}

char* read_text_line(char* buf, int size, FILE* stream) {
  int n = 0;
  while (n < size - 1) {
    int c = std::getc(stream);
    if (c == EOF) break;
    // "A\r\n" is stored as "A\n"; in "A\rB" the CR stays and B is pushed back.
    if (c == '\r') {
      int next = std::getc(stream);
      if (next == '\n') c = '\n';
      else if (next != EOF) std::ungetc(next, stream);
    }
    buf[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  // End of file, a read error, or size below 2.
  if (n == 0) return nullptr;
  buf[n] = '\0';
  return buf;
}
