// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Code page 437, the PC's character set: the glyph of every code 0-255,
// control codes included, and plain stand-ins for terminals without UTF-8.
#pragma once

#include <cstdint>

namespace terminal {

// The Unicode code point of the glyph the PC shows for `code`.
char32_t cp437_to_unicode(uint8_t code);
// The code whose glyph is `ch`, or -1 if code page 437 has none. Space maps
// to 32 and U+00A0 to 255.
int unicode_to_cp437(char32_t ch);
// A printable ASCII character that suggests the glyph of `code`, for
// terminals that cannot show the real one (line drawing comes separately).
char cp437_ascii_fallback(uint8_t code);

}  // namespace terminal
