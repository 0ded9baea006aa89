// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// What the stations of a site tell each other, beyond the contacts they
// log while all are on the group: a station that joins (or whose group
// comes back) asks, and each peer of the same contest tells it its own
// contacts of the last kToldHours, paced at kToldPerSecond, on the group
// (every station takes them, each contact once). Plain code: the
// station's network wires it to the socket.
#pragma once

#include <cstddef>
#include <ctime>

namespace network {

inline constexpr int kToldHours = 48;  // longer than any contest of the calendar
inline constexpr int kToldPerSecond = 200;

// The moment `kToldHours` before `now`: its UTC date as YYYYMMDD and the
// minute of that day.
void told_since(std::time_t now, int& date, int& minute);

// Where a telling of the own contacts stands: each ask tells them all once
// more, from where it stands on round to there, so that one telling serves
// every asker since it began.
class Telling {
 public:
  void ask(std::size_t held);
  // The index of the next contact to tell among `held`, false when done.
  bool next(std::size_t held, std::size_t& index);

 private:
  std::size_t at_ = 0, left_ = 0;
};

}  // namespace network
