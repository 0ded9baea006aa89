// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The function-key dispatcher. One table, a row a key: its code (scan code
// + 128), its PK-232 command and its action. The help box (screen/help.cpp)
// names the keys.
#include "core/keys.h"

#include <string>

#include "logbook/capture.h"
#include "logbook/log.h"
#include "logbook/messages.h"
#include "logbook/sent_files.h"
#include "pk232/calling.h"
#include "pk232/menu.h"
#include "pk232/mode.h"
#include "pk232/send.h"
#include "pk232/switching.h"
#include "screen/box.h"
#include "screen/help.h"
#include "screen/notices.h"
#include "screen/review.h"
#include "screen/video.h"
#include "serial/com.h"
#include "station/station_data.h"
#include "ts440/rig_send.h"
#include "ts440/vfo.h"

namespace {

// A row sends its PK-232 command (led by 0x03, shown after "CMD: "), then
// runs its action; either may be absent.
struct KeyBinding {
  int code;
  KeyAction action;
  const char* pk232_command = nullptr;
};

constexpr int kTuningBurst = 100;

int help() {
  show_help();
  return 0;
}

int tune_up() {
  rig_send("UP;");
  return 0;
}

int tune_down() {
  rig_send("DN;");
  return 0;
}

int tune_burst(const char* step) {
  for (int i = 0; i < kTuningBurst; ++i) rig_send(step);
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

int review_key() {
  review_toggle();
  return 0;
}

// While the review of TEXT IN is open, the cursor keys and the wheel move
// it instead of tuning the TS-440; true for a key it took.
bool moved_review(int key) {
  constexpr int kWheelLines = 3;
  switch (key) {
    case KEY_UP: review_move(1); return true;
    case KEY_DOWN: review_move(-1); return true;
    case KEY_PGUP: review_move(kReviewPage); return true;
    case KEY_PGDN: review_move(-kReviewPage); return true;
    case KEY_WHEEL_UP: review_move(kWheelLines); return true;
    case KEY_WHEEL_DOWN: review_move(-kWheelLines); return true;
    default: return false;
  }
}

int exit_program() {
  clrscr();
  return 0;
}

// The file keys send only while transmitting; in receive mode they say so.
int data_file_key() {
  if (!xmit_mode) flash_notice((std::string(kReceiveNotice) + ", THEN ALT-F2").c_str());
  return send_data_box();
}
int equip_file_key() {
  if (!xmit_mode) flash_notice((std::string(kReceiveNotice) + ", THEN ALT-F4").c_str());
  return send_equip_file();
}

constexpr KeyBinding kKeyTable[] = {
    {KEY_F1, help},
    {KEY_F2, mode_menu},
    {KEY_F3, send_cq},
    {KEY_F4, send_qrz},
    {KEY_F5, log_contact},
    {KEY_F6, send_call},
    {KEY_F7, vfo_dialog},
    {KEY_F8, do_rcve},
    {KEY_F9, do_cmd},
    {KEY_F10, do_xmit},
    {KEY_UP, tune_up},
    {KEY_PGUP, tune_up_fast},
    {KEY_DOWN, tune_down},
    {KEY_PGDN, tune_down_fast},
    {KEY_SHIFT_F1, nullptr, "\x03TC\r"},
    {KEY_SHIFT_F1 + 1, nullptr, "\x03L\r"},
    // Shift-F3 is labelled NORMAL in the help box yet sends RXREV ON, and
    // Shift-F4 REVERSE yet RXREV OFF. Operators know the keys by both the
    // label and what the key does, so neither is changed to match the other.
    {KEY_SHIFT_F1 + 2, nullptr, "\x03RXREV ON\r"},
    {KEY_SHIFT_F1 + 3, nullptr, "\x03RXREV OFF\r"},
    {KEY_SHIFT_F1 + 4, nullptr, "\x03RBAUD 75\r"},
    {KEY_SHIFT_F1 + 5, nullptr, "\x03RBAUD 45\r"},
    {KEY_SHIFT_F1 + 6, review_key},
    {KEY_SHIFT_F1 + 7, plain_receive, "\x03R\r"},
    {KEY_SHIFT_F1 + 9, plain_transmit, "\x03X\r"},
    {KEY_CTRL_F1, [] { return send_message(1); }},
    {KEY_CTRL_F1 + 1, clear_xoff},
    {KEY_CTRL_F1 + 2, [] { return send_message(3); }},
    {KEY_CTRL_F1 + 3, [] { return send_message(4); }},
    {KEY_CTRL_F1 + 4, [] { return send_message(5); }},
    {KEY_CTRL_F1 + 5, [] { return send_message(6); }},
    {KEY_CTRL_F1 + 6, [] { return send_message(7); }},
    {KEY_CTRL_F1 + 7, [] { return send_message(8); }},
    {KEY_CTRL_F1 + 8, [] { return send_message(9); }},
    {KEY_CTRL_F1 + 9, [] { return send_message(10); }},
    {KEY_ALT_F1 + 1, data_file_key},
    {KEY_ALT_F1 + 3, equip_file_key},
    {KEY_ALT_F1 + 5, capture_toggle_save},
    {KEY_ALT_F1 + 7, capture_toggle_print},
    {KEY_EXIT, exit_program},
};

}  // namespace

namespace {

const KeyBinding* binding(int key) {
  for (const KeyBinding& row : kKeyTable)
    if (row.code == key) return &row;
  return nullptr;
}

// The name of a function or editing key as the help box and the README
// write it ("SHIFT-F9", "HOME"), or "" for a key without one.
std::string key_name(int key) {
  struct Group {
    int first;
    const char* prefix;
  };
  constexpr Group kGroups[] = {{KEY_F1, ""}, {KEY_SHIFT_F1, "SHIFT-"}, {KEY_CTRL_F1, "CTRL-"}, {KEY_ALT_F1, "ALT-"}};
  for (const Group& group : kGroups)
    if (key >= group.first && key < group.first + 10)
      return group.prefix + ("F" + std::to_string(key - group.first + 1));
  struct Named {
    int code;
    const char* name;
  };
  constexpr Named kEditing[] = {{199, "HOME"}, {203, "LEFT"}, {205, "RIGHT"}, {207, "END"}, {210, "INS"}, {211, "DEL"}};
  for (const Named& named : kEditing)
    if (named.code == key) return named.name;
  return "";
}

// A key without an action says so for a moment instead of doing nothing
// unseen; the devices hear nothing of it.
void tell_unbound(int key) {
  const std::string name = key_name(key);
  const std::string text = (name.empty() ? std::string("THAT KEY") : name) + " DOES NOTHING; F1 SHOWS THE KEYS";
  flash_notice(text.c_str());
}

}  // namespace

KeyAction key_action(int key) {
  const KeyBinding* row = binding(key);
  return row ? row->action : nullptr;
}

int do_key(int key) {
  if (review_open() && moved_review(key)) return 0;
  if (key == KEY_WHEEL_UP || key == KEY_WHEEL_DOWN) return 0;  // a wheel with nothing to move
  if (const KeyBinding* row = binding(key)) {
    if (row->pk232_command) pk232_command(row->pk232_command);
    if (row->action) row->action();
  } else {
    tell_unbound(key);
  }
  return key == KEY_EXIT ? 255 : 0;
}
