// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
//
// A key that does nothing says so: the bottom frame line tells the operator
// for a moment what would do it, and neither device hears a byte of it.
#include <gtest/gtest.h>

#include <string>

#include "harness/terminal.h"

namespace {

using namespace std::chrono_literals;
using harness::Station;
namespace keys = harness::keys;

struct IdleKey {
  const char* what;
  std::string key;
  const char* notice;
};

TEST(IdleKeys, EachSaysWhatWouldDoItAndSendsNothing) {
  const IdleKey cases[] = {
      {"typed text in receive mode", "a", "RECEIVE: F10 OR SHIFT-F10 TO TRANSMIT"},
      {"Alt-F2 in receive mode", keys::AltF(2), "RECEIVE: F10 OR SHIFT-F10 TO TRANSMIT, THEN ALT-F2"},
      {"Alt-F4 in receive mode", keys::AltF(4), "RECEIVE: F10 OR SHIFT-F10 TO TRANSMIT, THEN ALT-F4"},
      {"an unbound function key", keys::ShiftF(9), "SHIFT-F9 DOES NOTHING; F1 SHOWS THE KEYS"},
      {"an unbound Alt key", keys::AltF(3), "ALT-F3 DOES NOTHING; F1 SHOWS THE KEYS"},
      {"an editing key", "\x1b[H", "HOME DOES NOTHING; F1 SHOWS THE KEYS"},
      {"Enter in receive mode", "\r", "RECEIVE: F10 OR SHIFT-F10 TO TRANSMIT"},
  };
  Station s;
  s.start_ready();
  for (const IdleKey& k : cases) {
    SCOPED_TRACE(k.what);
    // Each notice differs from the one before, so each is seen to come.
    if (s.term().row_text(25).find(k.notice) != std::string::npos) {
      s.term().send(keys::AltF(5));
      ASSERT_TRUE(s.term().wait_for_row(25, "ALT-F5 DOES NOTHING"));
    }
    s.term().send(k.key);
    EXPECT_TRUE(s.term().wait_for_row(25, std::string(" ") + k.notice + " ")) << s.term().row_text(25);
  }
  s.settle_all(100ms);
  EXPECT_EQ(s.pk232.received(), "");
  EXPECT_EQ(s.ts440.received(), "");
  EXPECT_EQ(s.term().text_at(49, 2, 4), "    ") << "nothing keyed";
  EXPECT_EQ(s.exit(), 0);
}

}  // namespace
