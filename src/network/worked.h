// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Worked before: every call the station has worked, from its own log file
// and from the contacts other stations of the site report, with how often,
// when last, by whom, and on which bands and modes. Plain code over
// strings; the table is read from the log file on a thread of its own at
// start, so the first screen never waits for a long log.
//
// Bounded against the network: the table keeps at most kMostNetworkCalls
// calls that only other stations reported (the oldest of them give way
// first; calls of the own log are never dropped), remembers the last
// kMostRememberedReports reported contacts to take each once, and shows a
// peer's band and mode only by the names of its own tables.
#pragma once

#include <atomic>
#include <bitset>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "contact/qso_record.h"
#include "export/export.h"

namespace network {

inline constexpr std::size_t kMostNetworkCalls = 50000;
inline constexpr std::size_t kMostRememberedReports = 32768;

// The call as calls are compared: in capitals, without a portable suffix
// or a prefix (QL4VK/P, DL/QL4VK and ql4vk are QL4VK: the longest of the
// parts between the slashes). "" when the text is no call: empty, longer
// than 20 characters, or holding anything but letters, digits and '/'.
std::string base_call(std::string_view call);

// The base call as the table keys it: at most 16 characters, NUL after.
struct CallKey {
  char text[16] = {};
  std::string_view view() const;
  bool operator==(const CallKey& other) const;
};
// False when `call` is no call or its base is longer than 16 characters.
bool make_key(std::string_view call, CallKey& key);

// Bands and modes by number, 0 for unknown. A band is one of ADIF's the
// log can hold (1 is the first of exports::adif_bands()); a mode is one of
// the names the log stores (BAUDOT, USB, ...) or one of the ADIF modes
// they are exported as (RTTY, SSB, ...). Modes compare by their ADIF mode
// (BAUDOT and ASCII are both RTTY, LSB and USB both SSB).
std::uint8_t band_of_hz(long long hz);
std::uint8_t band_named(std::string_view adif_name);  // "20m" or "20M"
std::uint8_t stored_mode(std::string_view stored);
// A mode as ADIF names it, with its submode: the log's name for it where
// the log has one ("RTTY", "ASCI": ASCII), else ADIF's mode where the log's
// names map to it ("SSB"), else unknown.
std::uint8_t adif_mode(std::string_view mode, std::string_view submode);
std::string_view band_name(std::uint8_t band);  // "20M", "" for 0
std::string_view mode_name(std::uint8_t mode);  // "BAUDOT", "" for 0

// A calendar date from 1969 to 2068 (the years a log record can hold) as
// YYYYMMDD, or 0 when it is no such date.
int checked_date(int year, int month, int day);

// One contact as the table takes it.
struct Worked {
  CallKey call;
  int date = 0;  // YYYYMMDD, UTC, 0 when unknown
  int minute = 0;  // of the day, UTC, the time on
  std::uint8_t band = 0, mode = 0;
};

// A log record read back as a contact worked; false when it cannot be read
// (no call, an unreadable date, time on or frequency).
bool worked_from_record(const QsoRecord& record, Worked& worked);

class WorkedTable {
 public:
  WorkedTable();
  // A contact of the own log.
  void add(const Worked& worked);
  // Many of them, as a log file is read: the same as adding each, the
  // memory each needs asked for ahead of it.
  void add_all(const Worked* worked, std::size_t count);
  // A contact station `by` reported (ReportsSeen tells one taken before).
  void add_reported(const Worked& worked, std::string_view by);
  // A contact reported again: its mode named by the log's name where the
  // first report gave ADIF's (WSJT-X's QSO Logged says RTTY, its Logged
  // ADIF's submode ASCI).
  void name_mode_again(const Worked& worked);
  // The bottom line's texts for `call` when it is the QSO call on `band`
  // in `mode`, the fullest first, each shorter one without the least
  // important part; none when it is new:
  //   QL4VK: WORKED 3 (LAST 14 DEC 26 20M BAUDOT BY POS-1); DUPE 20M BAUDOT
  //   QL4VK: WORKED 3 (LAST 20M BAUDOT BY POS-1); DUPE 20M BAUDOT
  //   QL4VK: WORKED 3; DUPE 20M BAUDOT
  //   QL4VK: DUPE 20M BAUDOT
  //   DUPE 20M BAUDOT
  std::vector<std::string> notice(std::string_view call, std::uint8_t band, std::uint8_t mode) const;

 private:
  static constexpr std::uint8_t kNetwork = 1, kSpilled = 2;
  static constexpr std::size_t kInlinePairs = 8;
  struct Entry {
    CallKey call;
    std::uint32_t count;
    std::uint32_t date;  // YYYYMMDD
    std::uint16_t minute;
    std::uint8_t band, mode, by, flags;
    std::uint8_t pairs[kInlinePairs];  // band and mode key pairs, 0 for none; spilled: an index
  };
  using Pairs = std::bitset<256>;

  Entry& at(std::uint32_t index) const;
  std::uint32_t find(const CallKey& call) const;
  std::uint32_t find(const CallKey& call, std::uint64_t hash) const;
  void take_own(Entry& entry, const Worked& worked);
  Entry& insert(const CallKey& call, bool network);
  void grow_index();
  void place(std::uint32_t index);
  void evict_oldest_network_call();
  void remove(std::uint32_t index);
  void add_pair(Entry& entry, std::uint8_t pair);
  bool has_pair(const Entry& entry, std::uint8_t pair) const;
  void take(Entry& entry, const Worked& worked, std::uint8_t by);
  std::uint8_t station_number(std::string_view by);

  std::vector<std::unique_ptr<Entry[]>> chunks_;
  std::uint32_t used_ = 0;  // entries handed out
  std::vector<std::uint32_t> free_;  // entries given back
  std::vector<std::uint32_t> index_;  // open addressing, kNone for empty
  std::size_t live_ = 0, network_calls_ = 0;
  std::deque<std::uint32_t> network_order_;  // network entries, oldest first
  std::vector<Pairs> spilled_;
  std::vector<std::uint32_t> free_spills_;
  std::vector<std::string> stations_;  // 0 is the own station
};

// The contacts other stations reported lately, to take each once: the same
// call, band, mode and minute (WSJT-X's QSO Logged and Logged ADIF of one
// contact, or a contact told again) is the same contact. Remembers at
// least the last kMostRememberedReports.
class ReportsSeen {
 public:
  // True the first time.
  bool first_time(const Worked& worked);

 private:
  bool holds(const std::vector<std::uint64_t>& set, std::uint64_t fingerprint) const;
  std::vector<std::uint64_t> sets_[2];  // open addressing: this generation, the last
  int now_ = 0;
  std::size_t held_ = 0;
};

// The table of a log file, read on a thread of its own. Contacts added
// before the reading is done are kept aside and added to it when it is;
// asking the table then waits for the reading to end. The reading also
// keeps the own contacts that began at or after a given moment, for
// stations that ask for them.
class WorkedBefore {
 public:
  WorkedBefore() = default;
  ~WorkedBefore();
  WorkedBefore(const WorkedBefore&) = delete;
  WorkedBefore& operator=(const WorkedBefore&) = delete;

  // Starts reading the whole records of `path` as it is now (a record
  // appended later is added by the one who appends it), keeping those
  // from `since` (YYYYMMDD and minute of the day, UTC) on.
  void start(const std::string& path, int since_date = 0, int since_minute = 0);
  // True once the file has been read (and its table taken over).
  bool ready();
  // The table, once the file has been read (waits for it).
  WorkedTable& table();
  // The own contacts kept, once the file has been read (waits for it).
  std::deque<QsoRecord>& kept();
  void add(const Worked& worked);
  // False when the contact was reported before (ReportsSeen).
  bool add_reported(const Worked& worked, std::string_view by);
  // Ends a reading still going on (at exit: the program's static tables it
  // reads by are about to go).
  void stop();

 private:
  void take_over();
  void read(std::FILE* file, std::size_t records, int since_date, int since_minute);

  std::thread reader_;
  std::atomic<bool> done_{false}, cancel_{false};
  WorkedTable loaded_;  // written by the reader until done_, then the main thread's
  std::deque<QsoRecord> kept_loaded_;  // likewise
  WorkedTable table_;
  std::deque<QsoRecord> kept_;
  // Kept aside while the file is read: at most this many a peer reported.
  static constexpr std::size_t kMostPending = 65536;
  std::size_t pending_reported_ = 0;
  struct Pending {
    Worked worked;
    std::string by;  // "" for the own log
  };
  std::vector<Pending> pending_;
  ReportsSeen seen_;
  bool taken_ = true;
};

// At most this many own contacts are kept for stations that ask (the
// newest).
inline constexpr std::size_t kMostKeptContacts = 20000;

}  // namespace network
