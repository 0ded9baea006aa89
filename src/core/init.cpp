// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Second stage of start-up: the main screen, and both devices brought to
// the state the rest of the program assumes (TS-440 reporting on its own
// and in FSK; PK-232 with echo off, its calendar and clock set, in Baudot).
#include "core/init.h"

#include <cstdio>
#include <ctime>

#include "pk232/mode.h"
#include "pk232/send.h"
#include "screen/box.h"
#include "screen/main_screen.h"
#include "screen/video.h"
#include "ts440/rig_send.h"

namespace {

// The UTC date that belongs with clock_hour:clock_min. The clock was read
// between `before` and now; near midnight the two can lie on either side
// of the day's end, so take whichever agrees with the clock's minute.
std::tm clock_date(std::time_t before) {
  std::time_t now = std::time(nullptr);
  std::tm utc = *std::gmtime(&now);
  if (utc.tm_hour == clock_hour && utc.tm_min == clock_min) return utc;
  return *std::gmtime(&before);
}

// Two decimal digits, whatever the value: the command has exactly ten.
unsigned two_digits(int value) { return static_cast<unsigned>(value) % 100u; }

// "DAYTIME YYMMDDHHMM" and a carriage return.
void format_daytime(char (&command)[20], const std::tm& date) {
  std::snprintf(command, sizeof command, "DAYTIME %02u%02u%02u%02u%02u\r", two_digits(date.tm_year),
                two_digits(date.tm_mon + 1), two_digits(date.tm_mday), two_digits(clock_hour), two_digits(clock_min));
}

void wait_for_operator() {
  box_open(5, 11, 7, 61);
  gotoxy(14, 6);
  vid_puts("Press any key to initialize PK232");
  get_key();  // the whole key: a function key leaves nothing behind
  box_close();
}

}  // namespace

void init_devices() {
  rig_send(";AI1;");

  std::time_t before = std::time(nullptr);
  draw_screen();
  update_clock(1);
  update_clock(0);

  pk232_command(
      "\x03"
      "ECHO OFF\r");
  pk232_command("USOS ON\r");
  pk232_command("EAS ON\r");

  // Formed now, so it carries the time the prompt went up, not the key's.
  char daytime[20];
  format_daytime(daytime, clock_date(before));

  wait_for_operator();

  pk232_command(daytime);
  pk232_command("AMTOR\r");
  pk232_command("BAUDOT\r");

  pk232_mode = MODE_BAUDOT;
  gotoxy(33, 2);
  vid_puts(pk232_mode_names[MODE_BAUDOT]);

  rig_send("MD6;");
}
