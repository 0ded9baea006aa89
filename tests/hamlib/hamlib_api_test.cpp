// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Hamlib loaded at run time: the library the build compiled against has
// every function the hamlib: line calls, and a library that is missing or
// is not Hamlib is refused with a reason that says what to do.
#include "hamlib/hamlib_api.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HamlibApi, TheBuildsLibraryLoadsWithEveryFunction) {
  std::string error;
  const hamlib::HamlibApi* api = hamlib::hamlib_api(error);
  ASSERT_NE(api, nullptr) << error;
  EXPECT_EQ(error, "");
#define VESKA_EXPECT_RESOLVED(name) EXPECT_NE(api->name, nullptr) << #name;
  VESKA_HAMLIB_FUNCTIONS(VESKA_EXPECT_RESOLVED)
#undef VESKA_EXPECT_RESOLVED
  // It is Hamlib: its dummy rig is there.
  RIG* rig = api->rig_init(RIG_MODEL_DUMMY);
  ASSERT_NE(rig, nullptr);
  EXPECT_EQ(api->rig_cleanup(rig), RIG_OK);
  EXPECT_EQ(hamlib::hamlib_api(error), api) << "loaded once";
}

TEST(HamlibApi, ALibraryThatCannotServeIsRefusedWithItsReason) {
  struct Case {
    const char* library;
    const char* begins;  // the reason's start
    const char* contains;  // and what it goes on to say
  };
  const Case cases[] = {
      {"libhamlib-absent.so.9", "cannot load libhamlib-absent.so.9: ", "(install the-package)"},
      {"libm.so.6", "cannot load libm.so.6: it has no rig_set_debug", "not the Hamlib this was built for"},
  };
  for (const Case& c : cases) {
    hamlib::HamlibApi api;
    std::string error;
    EXPECT_FALSE(hamlib::load_hamlib_library(c.library, "the-package", api, error)) << c.library;
    EXPECT_EQ(error.rfind(c.begins, 0), 0u) << error;
    EXPECT_NE(error.find(c.contains), std::string::npos) << error;
    EXPECT_EQ(api.rig_init, nullptr) << c.library << ": nothing is half resolved";
  }
}

}  // namespace
