// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Receive/transmit switching as the operating mode needs it, the opening
// and closing lines of a transmission, the command line and the packet
// connect.
#include "pk232/switching.h"

#include <cstdio>
#include <cstring>

#include "contact/qso_record.h"
#include "pk232/mode.h"
#include "pk232/send.h"
#include "screen/box.h"
#include "screen/main_screen.h"
#include "screen/video.h"
#include "station/station_data.h"
#include "ts440/rig_send.h"

namespace {

constexpr char kCommandChar = 0x03;
constexpr char kReturnToReceive = 0x04;
constexpr int kEscape = 27;
constexpr int kBackspace = 8;

// The CMD box and where its line is echoed: a window that shows the tail of
// the line once it is longer than the room inside the frame.
constexpr int kCmdTop = 5, kCmdLeft = 11, kCmdBottom = 7, kCmdRight = 72;
constexpr int kCmdEchoCol = 17, kCmdRow = 6;
constexpr int kCmdEchoWidth = kCmdRight - kCmdEchoCol;  // columns 17-71
constexpr int kCmdBufferSize = 82;
constexpr int kCmdMax = 80;  // 79 characters after the 0x03

int (*record_contact)() = nullptr;

void send_date_line() {
  update_clock(0);
  char line[32];
  std::snprintf(line, sizeof line, "\r%s - %s", date_text, time_text);
  pk232_send(line);
}

// Redraws the echo window with the last characters of buf[start, end) and
// leaves the cursor after them.
void draw_echo(const char* buf, int start, int end, int col, int row, int width) {
  int shown = end - start;
  int first = start;
  if (shown > width - 1) {  // keep one cell for the cursor
    first = end - (width - 1);
    shown = width - 1;
  }
  gotoxy(col, row);
  for (int k = 0; k < width; ++k) {
    gotoxy(col + k, row);
    vid_putc(k < shown ? static_cast<unsigned char>(buf[first + k]) : ' ');
  }
  gotoxy(col + shown, row);
}

// Line input like get_field (upper case, backspace down to `start`, Enter,
// Escape, ends by itself when position max - 1 is filled) whose echo stays
// within `width` columns from the cursor, scrolling to show the tail.
int get_scrolled_field(char* buf, int max, int start, int width) {
  for (int k = start; k < max; ++k) buf[k] = '\0';
  int row = 0, col = 0;
  {
    int pos = vid_getpos();
    row = (pos >> 8) + 1;
    col = (pos & 0xff) + 1;
  }
  int i = start;
  while (i < max) {
    int key = get_upper_key();
    if (key == '\r') break;
    if (key == kEscape) {
      buf[0] = '\0';
      return -1;
    }
    if (key == kBackspace) {
      if (i > start) buf[--i] = '\0';
    } else if (key >= 32 && key <= 127) {
      buf[i++] = static_cast<char>(key);
    } else {
      continue;
    }
    draw_echo(buf, start, i, col, row, width);
  }
  return i;
}

}  // namespace

int do_rcve() {
  if (!xmit_mode) return 0;
  switch (pk232_mode) {
    case MODE_ARQ:
      pk232_lead_in_command("R");
      pk232_mode = MODE_AMTOR;
      show_mode();
      break;
    case MODE_LSB:
    case MODE_USB:
    case MODE_MORSE:
    case MODE_FM:
    case MODE_AM: rig_send("RX;"); break;
    case MODE_ASCII:
    case MODE_BAUDOT: send_signoff(); break;
    case MODE_AMTOR:
      send_signoff();
      pk232_mode = MODE_AMTOR;
      show_mode();
      break;
    case MODE_PACKET: pk232_lead_in_command("D"); break;
    default:  // ALIST, FEC: the controller returns to receive on its own
      break;
  }
  xmit_mode = 0;
  return 0;
}

int do_xmit() {
  if (xmit_mode) return 0;
  xmit_mode = 1;
  switch (pk232_mode) {
    case MODE_LSB:
    case MODE_USB:
    case MODE_FM:
    case MODE_AM: rig_send("TX;"); break;
    case MODE_MORSE:
    case MODE_ASCII:
    case MODE_BAUDOT:
      pk232_lead_in_command("X");
      send_header();
      break;
    case MODE_ALIST: pk232_lead_in_command("AMTOR"); [[fallthrough]];
    case MODE_AMTOR:
    case MODE_FEC:
      pk232_lead_in_command("FEC");
      pk232_mode = MODE_FEC;
      show_mode();
      send_header();
      break;
    case MODE_PACKET: packet_connect(); break;
    default:  // ARQ: the link already runs
      break;
  }
  return 0;
}

void send_header() {
  send_date_line();
  char line[64];
  if (qso_in_progress()) std::snprintf(line, sizeof line, "\r %s DE %s\r", qso_rec.call, my_call);
  else std::snprintf(line, sizeof line, " %s\r", my_call);
  pk232_send(line);
}

void send_signoff() {
  send_date_line();
  char line[64];
  if (qso_in_progress())
    std::snprintf(line, sizeof line, "\r %s DE %s\rK K K\r%c", qso_rec.call, my_call, kReturnToReceive);
  else std::snprintf(line, sizeof line, " DE %s\rK K K\r%c", my_call, kReturnToReceive);
  pk232_send(line);
  xmit_mode = 0;
}

int do_cmd() {
  box_open(kCmdTop, kCmdLeft, kCmdBottom, kCmdRight);
  gotoxy(13, kCmdRow);
  vid_puts("CMD:");
  char buffer[kCmdBufferSize] = {kCommandChar};
  int end = get_scrolled_field(buffer, kCmdMax, 1, kCmdEchoWidth);
  if (end > 2) {  // at least two characters typed
    buffer[end] = '\r';
    buffer[end + 1] = '\0';
    pk232_command(buffer);
  }
  box_close();
  return 0;
}

void set_contact_recorder(int (*record)()) { record_contact = record; }

int packet_connect() {
  if (qso_in_progress() && record_contact != nullptr) record_contact();
  box_open(5, 11, 7, 76);
  gotoxy(13, 6);
  vid_puts("CALL SIGN? ");
  // Read aside, so that a contact exists only once the call is entered.
  char call[sizeof qso_rec.call] = {};
  if (get_field(call, 15, 0) == -1) {
    box_close();
    return -1;
  }
  std::memcpy(qso_rec.call, call, sizeof call);
  char line[32];
  std::snprintf(line, sizeof line, "%cC %s\r", kCommandChar, qso_rec.call);
  pk232_command(line);
  box_close();
  return 0;
}
