// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "hamlib/hamlib_api.h"

#include <dlfcn.h>

#include <cctype>
#include <type_traits>
#include <vector>

namespace hamlib {

#if !defined(VESKA_HAMLIB_SONAME) || !defined(VESKA_HAMLIB_PACKAGE)
#error "the build names the soname of the libhamlib compiled against, and its Debian package"
#endif
// Loads libhamlib at run time and hands out its functions as typed pointers. load_hamlib_library
// opens the library and looks up each name of the macro list; hamlib_api runs it once with the
// names fixed by the build and gives later callers the stored outcome.
const char* const kHamlibLibrary = VESKA_HAMLIB_SONAME;
const char* const kHamlibPackage = VESKA_HAMLIB_PACKAGE;

bool load_hamlib_library(const char* library, const char* package, HamlibApi& api, std::string& error) {
  // Never closed: a rig's threads and Hamlib's own state live as long as
  // the program.
  void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    error = std::string("cannot load ") + library + ": " + (why ? why : "unknown error") + " (install " + package + ")";
    return false;
  }
  // Filled locally, so a failed load leaves the caller's `api` untouched.
  HamlibApi loaded;
  const char* missing = nullptr;
  auto resolve = [&](auto& pointer, const char* name) {
    void* symbol = ::dlsym(handle, name);
    // Only the first missing name is kept for the message.
    if (symbol == nullptr && missing == nullptr) missing = name;
    pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(symbol);
  };
// One name serves as member and as symbol, so a function added to the list is resolved too.
#define VESKA_HAMLIB_RESOLVE(name) resolve(loaded.name, #name);
  VESKA_HAMLIB_FUNCTIONS(VESKA_HAMLIB_RESOLVE)
#undef VESKA_HAMLIB_RESOLVE
  if (missing != nullptr) {
    error = std::string("cannot load ") + library + ": it has no " + missing + " (not the Hamlib this was built for)";
    ::dlclose(handle);
    return false;
  }
  api = loaded;
  return true;
}

const HamlibApi* hamlib_api(std::string& error) {
  struct Loaded {
    HamlibApi api;
    std::string error;
    bool ok = false;
  };
  // Initialised once, even with several threads calling; a failure is kept and not retried.
  static const Loaded loaded = [] {
    Loaded l;
    l.ok = load_hamlib_library(kHamlibLibrary, kHamlibPackage, l.api, l.error);
    return l;
  }();
  if (!loaded.ok) {
    error = loaded.error;
    return nullptr;
  }
  return &loaded.api;
}

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace

// Hamlib's reason for `status`. rigerror() gives its last debugging
// messages (kept even with debugging off) followed by the error's name; the
// name is the reason, and for a failed open the message that says which
// system call failed and why is added.
std::string hamlib_reason(const HamlibApi& api, int status, bool with_cause) {
  std::vector<std::string> lines = lines_of(api.rigerror(status));
  if (lines.empty()) return "error " + std::to_string(status);
  std::string text = lines.back();
  // The most telling first.
  static constexpr const char* kCauses[] = {"Unable to open", "Connection refused", "Permission denied",
                                            "No such file",   "failed to connect",  "timed out"};
  if (with_cause) {
    for (const char* cause : kCauses)
      for (size_t i = lines.size() - 1; i-- > 0;)
        if (lines[i].find(cause) != std::string::npos) return text + " (" + lines[i] + ")";
  }
  return text;
}

}  // namespace hamlib
