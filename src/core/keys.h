// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The function-key dispatcher: one table, a row for each bound key code
// (scan code + 128).
#pragma once

enum : int {
  KEY_F1 = 187,
  KEY_F2,
  KEY_F3,
  KEY_F4,
  KEY_F5,
  KEY_F6,
  KEY_F7,
  KEY_F8,
  KEY_F9,
  KEY_F10,
  KEY_UP = 200,
  KEY_PGUP = 201,
  KEY_DOWN = 208,
  KEY_PGDN = 209,
  KEY_SHIFT_F1 = 212,
  KEY_CTRL_F1 = 222,
  KEY_ALT_F1 = 232,
  KEY_EXIT = 241,
  // The mouse wheel (scan codes the PC keyboard never sends), while the
  // review of TEXT IN has the terminal report it.
  KEY_WHEEL_UP = 128 + 0xF0,
  KEY_WHEEL_DOWN = 128 + 0xF1,
};

int do_key(int key);

// What a key that acts only in transmit mode says in receive mode.
inline constexpr const char* kReceiveNotice = "RECEIVE: F10 OR SHIFT-F10 TO TRANSMIT";

// The routine bound to a key code, or nullptr (the exit sequence runs the
// one bound to F5).
using KeyAction = int (*)();
KeyAction key_action(int key);
