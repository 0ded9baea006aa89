// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The operating-mode menu: one choice sets the mode of both devices.
#include "pk232/menu.h"

#include "pk232/calling.h"
#include "pk232/mode.h"
#include "pk232/send.h"
#include "screen/box.h"
#include "screen/video.h"
#include "ts440/rig_send.h"

namespace {

constexpr int kEscape = 27;

// What each choice sends after the leading "TC" (and, for ARQ, the first
// "AMTOR"): the TS-440 mode first, then up to two PK-232 commands.
struct Choice {
  const char* rig;
  const char* pk232[2];
};

constexpr Choice kChoices[10] = {
    {"MD6;", {"AMTOR", nullptr}},  // 0 ARQ, then the transmit question
    {"MD1;", {nullptr, nullptr}},  // 1 LSB
    {"MD2;", {nullptr, nullptr}},  // 2 USB
    {"MD3;", {"AMTOR", "MORSE"}},  // 3 MORSE
    {"MD4;", {nullptr, nullptr}},  // 4 FM
    {"MD5;", {nullptr, nullptr}},  // 5 AM
    {"MD6;", {"AMTOR", "ASCII"}},  // 6 ASCII
    {"MD6;", {"AMTOR", "BAUDOT"}},  // 7 BAUDOT
    {"MD6;", {"AMTOR", nullptr}},  // 8 AMTOR
    {"MD6;", {"AMTOR", nullptr}},  // 9 PACKET, then the band question
};

// A digit, or -1 for Escape; other keys ring the bell.
int read_choice() {
  for (;;) {
    int key = get_key();
    if (key >= '0' && key <= '9') return key - '0';
    if (key == kEscape) return -1;
    console_bell();
  }
}

// ARQ: "Y" starts a link by SELCAL in transmit; anything else listens.
void transmit_question() {
  box_close();
  box_open(5, 11, 8, 36);
  gotoxy(15, 6);
  vid_puts("Xmit Mode? (Y/N): ");
  if (get_upper_key() == 'Y') {
    gotoxy(13, 7);
    xmit_mode = 1;
    arq_link();
  } else {
    pk232_lead_in_command("ALIST");
    pk232_mode = MODE_ALIST;
  }
}

// PACKET: HF or VHF settings, sent while the controller is still in
// command mode, hence without 0x03.
void band_question() {
  gotoxy(13, 13);
  vid_puts("HF/VHF? (H/V): ");
  int key;
  do key = get_upper_key();
  while (key != 'H' && key != 'V');
  pk232_command("PACKET\r");
  if (key == 'H') {
    pk232_command("HBAUD 300\r");
    pk232_command("VHF OFF\r");
  } else {
    pk232_command("HBAUD 1200\r");
    pk232_command("VHF ON\r");
  }
}

void apply_choice(int d) {
  pk232_lead_in_command("TC");
  pk232_mode = d;
  if (d == MODE_ARQ) {
    pk232_lead_in_command("AMTOR");
    xmit_mode = 0;
  }
  const Choice& choice = kChoices[d];
  rig_send(choice.rig);
  for (const char* command : choice.pk232)
    if (command) pk232_lead_in_command(command);
  if (d == MODE_ARQ) transmit_question();
  if (d == MODE_PACKET) band_question();
}

}  // namespace

int mode_menu() {
  box_open(5, 11, 15, 36);
  static constexpr const char* kLines[] = {"0. ARQ       1. LSB", "2. USB       3. MORSE", "4. FM        5. AM",
                                           "6. ASCII     7. BAUDOT", "8. AMTOR     9. PACKET"};
  for (int k = 0; k < 5; ++k) {
    gotoxy(14, 7 + k);
    vid_puts(kLines[k]);
  }
  gotoxy(14, 13);
  vid_puts("SELECT: ");
  int d = read_choice();
  if (d >= 0) apply_choice(d);
  box_close();
  show_mode();
  return 0;
}
