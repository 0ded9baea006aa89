// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Sending a named text file (Alt-F2) or the equipment file (Alt-F4) to the
// PK-232 while transmitting, each character as if typed.
#include "logbook/sent_files.h"

#include "dos/files.h"
#include "pk232/mode.h"
#include "pk232/send.h"
#include "screen/box.h"
#include "screen/video.h"
#include "serial/com.h"
#include "station/station_data.h"

FILE* send_fp = nullptr;

namespace {

constexpr int kNameMax = 50;
constexpr int kLineSize = 80;  // a read delivers at most 79 characters

// The Alt-F2 box, wide enough for the 50-character name from column 23.
constexpr int kBoxTop = 4, kBoxLeft = 10, kBoxBottom = 8, kBoxRight = 74;

}  // namespace

int send_data_box() {
  box_open(kBoxTop, kBoxLeft, kBoxBottom, kBoxRight);
  gotoxy(12, 5);
  send_data_file();
  box_close();
  return 0;
}

int send_data_file() {
  if (!xmit_mode) return 0;
  vid_puts("FILE NAME: ");
  char name[kLineSize] = {};
  if (get_field(name, kNameMax, 0) <= 0) return 0;
  std::string why;  // the box says it in its own words
  send_fp = open_regular_file(name, "r", why);
  if (!send_fp) {
    gotoxy(13, 7);
    vid_puts("Unable to Open File: Press any key to continue");
    get_key();
    return 0;
  }
  send_text_file(send_fp);
  return 0;
}

int send_equip_file() {
  if (!xmit_mode) return 0;
  std::string why;
  send_fp = open_regular_file(equip_path, "r", why);
  if (!send_fp) {
    message_box("Unable to Open Equipment File: press any key to continue");
    return 0;
  }
  send_text_file(send_fp);
  return 0;
}

// Long lines go out in chunks of 79 characters, each followed by its own
// carriage return, as the text line reader delivers them; a line stored
// with a carriage return and line feed arrives with the line feed alone.
void send_text_file(FILE* stream) {
  char line[kLineSize];
  bool got = read_text_line(line, sizeof line, stream) != nullptr;
  pk232_line_end();
  while (got) {
    pk232_send(line);
    pk232_line_end();
    got = read_text_line(line, sizeof line, stream) != nullptr;
  }
  pk232_line_end();
  std::fclose(stream);
  if (stream == send_fp) send_fp = nullptr;
}
