// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The station data: what the station file VESKA.MSG gives, read once at
// start-up and only read after that: the two ports and the eight strings,
// at the sizes of the file's lines (terminator included). One object, so
// that a test starts from the values the program starts with by
// `station_data = {}`; each part keeps its own name.
#pragma once

struct StationData {
  int pk232_port = 1;  // 1 to 4
  int ts440_port = 2;
  char my_call[15] = {};
  char my_name[20] = {};
  char my_qth[25] = {};
  char log_path[80] = {};
  char cq_text[80] = {};
  char qrz_text[80] = {};
  char equip_path[80] = {};
  char save_path[80] = {};
};

extern StationData station_data;

inline int& pk232_port = station_data.pk232_port;
inline int& ts440_port = station_data.ts440_port;
inline char (&my_call)[15] = station_data.my_call;
inline char (&my_name)[20] = station_data.my_name;
inline char (&my_qth)[25] = station_data.my_qth;
inline char (&log_path)[80] = station_data.log_path;
inline char (&cq_text)[80] = station_data.cq_text;
inline char (&qrz_text)[80] = station_data.qrz_text;
inline char (&equip_path)[80] = station_data.equip_path;
inline char (&save_path)[80] = station_data.save_path;
