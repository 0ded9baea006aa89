// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Hamlib's functions, loaded from the library the first time a hamlib: line
// is opened. An operator without such a line never maps libhamlib (some
// 3 MB of resident memory, most of it the library's relocated data); the
// types and constants still come from <hamlib/rig.h>, and each pointer has
// the type the header declares for its function.
#pragma once

#include <hamlib/rig.h>

#include <string>

namespace hamlib {

// Every Hamlib function the hamlib: line calls, by its own name.
#define VESKA_HAMLIB_FUNCTIONS(X) \
  X(rig_set_debug)                \
  X(rig_init)                     \
  X(rig_cleanup)                  \
  X(rig_open)                     \
  X(rig_close)                    \
  X(rig_token_lookup)             \
  X(rig_set_conf)                 \
  X(rig_set_cache_timeout_ms)     \
  X(rigerror)                     \
  X(rig_get_freq)                 \
  X(rig_set_freq)                 \
  X(rig_get_vfo)                  \
  X(rig_set_vfo)                  \
  X(rig_get_mode)                 \
  X(rig_set_mode)                 \
  X(rig_get_ptt)                  \
  X(rig_set_ptt)                  \
  X(rig_get_mem)                  \
  X(rig_set_mem)

struct HamlibApi {
// NOLINTNEXTLINE(bugprone-macro-parentheses): `name` is a declarator
#define VESKA_HAMLIB_POINTER(name) decltype(&::name) name = nullptr;
  VESKA_HAMLIB_FUNCTIONS(VESKA_HAMLIB_POINTER)
#undef VESKA_HAMLIB_POINTER
};

// The library's soname as the build found it ("libhamlib.so.4"), and the
// Debian package that holds it ("libhamlib4").
extern const char* const kHamlibLibrary;
extern const char* const kHamlibPackage;

// Hamlib, loaded on the first call and kept for the rest of the run (its
// rigs' threads and memory may outlive a closed line). nullptr when it
// cannot be loaded, with the reason in `error`.
const HamlibApi* hamlib_api(std::string& error);

// Hamlib's reason for `status`, one line: the error's name, and with
// `with_cause` the debugging message that says which system call failed
// and why (for a failed open).
std::string hamlib_reason(const HamlibApi& api, int status, bool with_cause = false);

// Loads `library` and resolves every function into `api`; false with the
// reason in `error` when the library is missing (naming `package` to
// install) or lacks one of them.
bool load_hamlib_library(const char* library, const char* package, HamlibApi& api, std::string& error);

}  // namespace hamlib
