#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

int dos_commit(FILE* stream) {
  if (std::fflush(stream) != 0) return -1;
  return fsync(fileno(stream)) == 0 ? 0 : -1;
}

long dos_file_size(const char* path) {
  struct stat info {};
  if (stat(path, &info) != 0) return -1;
  return static_cast<long>(info.st_size);
}

int dos_truncate(const char* path, long size) {
  return truncate(path, static_cast<off_t>(size)) == 0 ? 0 : -1;
}
