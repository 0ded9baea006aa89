// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Worked before: every call the station has worked, from its own log file
// and from the contacts other stations of the site report, with how often,
// when last, and on which bands and modes. Plain code over strings; the
// table is read from the log file on a thread of its own at start, so the
// first screen never waits for a long log.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "export/export.h"

namespace network {

// The call as calls are compared: in capitals, without a portable suffix
// or a prefix (QL4VK/P, DL/QL4VK and ql4vk are QL4VK: the longest of the
// parts between the slashes). "" when the text is no call: empty, longer
// than 20 characters, or holding anything but letters, digits and '/'.
std::string base_call(std::string_view call);

// One contact as the table keeps it. The band is ADIF's ("20m"), "" when
// unknown. Modes compare by their ADIF MODE (BAUDOT and ASCII are both
// RTTY, LSB and USB both SSB); `mode_shown` is the name shown (the mode as
// the log stores it, else as the sender named it).
struct Worked {
  std::string call;
  int date = 0;  // YYYYMMDD, UTC
  int minute = 0;  // of the day, UTC, the time on
  std::string band, mode_key, mode_shown;
};

// A log record read back as a contact worked; false when it has no call.
bool worked_from_contact(const exports::Contact& contact, Worked& worked);
// The mode key and the shown name of a mode the log stores ("BAUDOT").
void stored_mode(std::string_view stored, Worked& worked);
// The same for a mode as ADIF names it ("RTTY", submode "ASCI"): shown by
// the log's name for it where it has one.
void adif_mode(std::string_view mode, std::string_view submode, Worked& worked);

class WorkedTable {
 public:
  void add(const Worked& worked);
  // A contact another station reported; the same contact reported twice
  // (WSJT-X's QSO Logged and Logged ADIF for one contact) counts once,
  // the second report naming the mode where it says more.
  void add_reported(const Worked& worked);
  // The bottom line's text for `call` when it is the QSO call on `band` in
  // `mode_key` ("" for both when unknown), or "" when it is new:
  //   QL4VK: WORKED 3 (LAST 14 DEC 26 20M BAUDOT); DUPE 20M BAUDOT
  std::string notice(std::string_view call, std::string_view band, std::string_view mode_key,
                     std::string_view mode_shown) const;
  std::size_t calls() const { return entries_.size(); }

 private:
  struct Last {
    int date = 0, minute = 0;
    std::uint8_t band = 0, mode = 0;
  };
  struct Entry {
    std::uint32_t count = 0;
    Last last;
    std::vector<std::uint16_t> band_modes;  // band << 8 | mode, each once
  };
  struct Recent {
    std::string call;
    int date, minute;
    std::uint8_t band;
  };
  std::uint8_t band_id(std::string_view band);
  std::uint8_t mode_id(std::string_view key, std::string_view shown);
  void add_to(Entry& entry, const Last& contact);

  std::unordered_map<std::string, Entry> entries_;
  std::vector<std::string> bands_{""};
  std::vector<std::string> mode_keys_{""}, mode_names_{""};
  std::vector<Recent> recent_;  // the last reported contacts, newest last
};

// The table of a log file, read on a thread of its own. Contacts added
// before the reading is done are kept aside and added to it when it is;
// asking the table then waits for the reading to end.
class WorkedBefore {
 public:
  WorkedBefore() = default;
  ~WorkedBefore();
  WorkedBefore(const WorkedBefore&) = delete;
  WorkedBefore& operator=(const WorkedBefore&) = delete;

  // Starts reading the whole records of `path` as it is now (a record
  // appended later is added by the one who appends it).
  void start(const std::string& path);
  // True once the file has been read (and its table taken over).
  bool ready();
  // The table, once the file has been read (waits for it).
  WorkedTable& table();
  void add(const Worked& worked, bool reported);
  // Ends a reading still going on (at exit: the program's static tables it
  // reads by are about to go).
  void stop();

 private:
  void take_over();

  std::thread reader_;
  std::atomic<bool> done_{false}, cancel_{false};
  WorkedTable loaded_;  // written by the reader until done_, then the main thread's
  WorkedTable table_;
  std::vector<std::pair<Worked, bool>> pending_;
  bool taken_ = true;
};

}  // namespace network
