// The printer behind "PRN:". VESKA_PRN names it: a file path (created or
// truncated) or "|command" (piped to a command such as lpr). Without it the
// parallel printer device is used where one is present and writable.
#include "platform/dos.h"

#include <strings.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <set>
#include <string>

namespace {

// The streams that are pipes to a command, closed with pclose().
std::set<FILE*>& printer_pipes() {
  static auto* pipes = new std::set<FILE*>;
  return *pipes;
}

bool is_printer_name(const char* name) { return strcasecmp(name, "PRN:") == 0 || strcasecmp(name, "PRN") == 0; }

FILE* open_printer_pipe(const std::string& command) {
  // A command that ends early must not take the program with it (SIGPIPE);
  // its own output would land on the operator's screen.
  std::signal(SIGPIPE, SIG_IGN);
  std::string shell_line = "exec >/dev/null 2>&1\n" + command;
  FILE* stream = ::popen(shell_line.c_str(), "we");
  if (stream != nullptr) printer_pipes().insert(stream);
  return stream;
}

FILE* open_printer(const char* mode) {
  if (const char* target = std::getenv("VESKA_PRN")) {
    if (*target == '\0') return nullptr;
    if (*target == '|') return open_printer_pipe(target + 1);
    return std::fopen(target, mode);
  }
  for (const char* device : {"/dev/usb/lp0", "/dev/lp0"})
    if (::access(device, W_OK) == 0) return std::fopen(device, mode);
  return nullptr;
}

}  // namespace

FILE* dos_fopen(const char* name, const char* mode) {
  if (name == nullptr || mode == nullptr) return nullptr;
  if (is_printer_name(name)) return open_printer(mode);
  return std::fopen(name, mode);
}

int dos_fclose(FILE* stream) {
  if (stream == nullptr) return EOF;
  auto& pipes = printer_pipes();
  if (pipes.erase(stream) != 0) return ::pclose(stream) == -1 ? EOF : 0;
  return std::fclose(stream);
}
