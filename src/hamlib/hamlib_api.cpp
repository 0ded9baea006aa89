// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "hamlib/hamlib_api.h"

#include <dlfcn.h>

#include <type_traits>

namespace hamlib {

#if !defined(VESKA_HAMLIB_SONAME) || !defined(VESKA_HAMLIB_PACKAGE)
#error "the build names the soname of the libhamlib compiled against, and its Debian package"
#endif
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
  HamlibApi loaded;
  const char* missing = nullptr;
  auto resolve = [&](auto& pointer, const char* name) {
    void* symbol = ::dlsym(handle, name);
    if (symbol == nullptr && missing == nullptr) missing = name;
    pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(symbol);
  };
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

}  // namespace hamlib
