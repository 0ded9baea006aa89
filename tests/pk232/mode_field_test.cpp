// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The MODE field of the status line: the mode's name centred in columns
// 33-39, with columns 32-39 cleared first.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "dos/console.h"
#include "pk232/mode.h"
#include "screen/video.h"

namespace {

std::string mode_columns() {
  std::string text;
  for (int col = 32; col <= 39; ++col) {
    bios_set_cursor(1, col - 1);
    uint8_t ch = 0, attr = 0;
    bios_read_cell(&ch, &attr);
    text += static_cast<char>(ch);
  }
  return text;
}

TEST(ModeField, NamesAreCentredAndLeaveNoTrace) {
  text_attr = ATTR_NORMAL;
  struct Case {
    int mode;
    const char* columns_32_to_39;
  };
  // Each after the one before: a short name leaves nothing of a long one.
  const Case cases[] = {
      {MODE_BAUDOT, " BAUDOT "}, {MODE_ARQ, "   ARQ  "},   {MODE_PACKET, " PACKET "},
      {MODE_LSB, "  VOICE "},    {MODE_FEC, "   FEC  "},   {MODE_ALIST, "  ALIST "},
      {MODE_MORSE, "  MORSE "},  {MODE_AMTOR, "  AMTOR "}, {MODE_ASCII, "  ASCII "},
  };
  for (const Case& c : cases) {
    pk232_mode = c.mode;
    show_mode();
    EXPECT_EQ(mode_columns(), c.columns_32_to_39) << pk232_mode_names[c.mode];
  }
}

}  // namespace
