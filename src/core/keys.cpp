// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The function-key dispatcher. One table, a row a key: its code (scan code
// + 128), the label its help box gives it, and its action.
#include "core/keys.h"

#include "logbook/capture.h"
#include "logbook/files.h"
#include "logbook/log.h"
#include "pk232/calling.h"
#include "pk232/menu.h"
#include "pk232/mode.h"
#include "pk232/send.h"
#include "pk232/switching.h"
#include "screen/box.h"
#include "screen/help.h"
#include "screen/video.h"
#include "serial/com.h"
#include "station/station_data.h"
#include "ts440/vfo.h"

namespace {

// A row sends its PK-232 command (led by 0x03, shown after "CMD: "), then
// runs its action; either may be absent.
struct KeyBinding {
  int code;
  const char* label;
  KeyAction action;
  const char* pk232_command = nullptr;
};

constexpr int kTuningBurst = 100;

int help() {
  show_help();
  return 0;
}

int tune_up() {
  send_string(1, "UP;");
  return 0;
}

int tune_down() {
  send_string(1, "DN;");
  return 0;
}

int tune_burst(const char* step) {
  for (int i = 0; i < kTuningBurst; ++i) send_string(1, step);
  return 0;
}

int tune_up_fast() { return tune_burst("UP;"); }
int tune_down_fast() { return tune_burst("DN;"); }

// The plain switches, whatever the operating mode: no opening or closing
// line, only "R" or "X" (their rows) and the flag.
int plain_receive() {
  xmit_mode = 0;
  return 0;
}
int plain_transmit() {
  xmit_mode = 1;
  return 0;
}

int clear_xoff() {
  com_clear_xoff(pk232_port);
  com_clear_xoff(ts440_port);
  return 0;
}

int exit_program() {
  clrscr();
  return 0;
}

constexpr KeyBinding kKeyTable[] = {
    {KEY_F1, "HELP", help},
    {KEY_F2, "MODE", mode_menu},
    {KEY_F3, "CQ", send_cq},
    {KEY_F4, "QRZ", send_qrz},
    {KEY_F5, "LOG", log_contact},
    {KEY_F6, "CALL", send_call},
    {KEY_F7, "FREQ", vfo_dialog},
    {KEY_F8, "RCVE", do_rcve},
    {KEY_F9, "CMD", do_cmd},
    {KEY_F10, "XMIT", do_xmit},
    {KEY_UP, "", tune_up},
    {KEY_PGUP, "", tune_up_fast},
    {KEY_DOWN, "", tune_down},
    {KEY_PGDN, "", tune_down_fast},
    {KEY_SHIFT_F1, "CLEAR", nullptr, "\x03TC\r"},
    {KEY_SHIFT_F1 + 1, "LETTERS", nullptr, "\x03L\r"},
    // Shift-F3 is labelled NORMAL yet sends RXREV ON, and Shift-F4 REVERSE
    // yet RXREV OFF. Operators know the keys by both the label and what the
    // key does, so neither is changed to match the other.
    {KEY_SHIFT_F1 + 2, "NORMAL", nullptr, "\x03RXREV ON\r"},
    {KEY_SHIFT_F1 + 3, "REVERSE", nullptr, "\x03RXREV OFF\r"},
    {KEY_SHIFT_F1 + 4, "BAUD 75", nullptr, "\x03RBAUD 75\r"},
    {KEY_SHIFT_F1 + 5, "BAUD 45", nullptr, "\x03RBAUD 45\r"},
    {KEY_SHIFT_F1 + 7, "RCVE", plain_receive, "\x03R\r"},
    {KEY_SHIFT_F1 + 9, "XMIT", plain_transmit, "\x03X\r"},
    {KEY_CTRL_F1 + 1, "CLEAR XOFF", clear_xoff},
    {KEY_ALT_F1 + 1, "DATA", send_data_box},
    {KEY_ALT_F1 + 3, "EQUIP", send_equip_file},
    {KEY_ALT_F1 + 5, "SAVE", capture_toggle_save},
    {KEY_ALT_F1 + 7, "PRINT", capture_toggle_print},
    {KEY_EXIT, "EXIT", exit_program},
};

}  // namespace

namespace {
const KeyBinding* binding(int key) {
  for (const KeyBinding& row : kKeyTable)
    if (row.code == key) return &row;
  return nullptr;
}
}  // namespace

KeyAction key_action(int key) {
  const KeyBinding* row = binding(key);
  return row ? row->action : nullptr;
}

int do_key(int key) {
  if (const KeyBinding* row = binding(key)) {
    if (row->pk232_command) pk232_command(0, row->pk232_command);
    if (row->action) row->action();
  }
  return key == KEY_EXIT ? 255 : 0;
}
