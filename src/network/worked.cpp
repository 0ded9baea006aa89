// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "network/worked.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "dos/files.h"

namespace network {

namespace {

// This limits the whole text as typed, slashes included; the part that make_key keeps must also
// fit the 16 characters of a CallKey.
constexpr std::size_t kLongestCall = 20;
constexpr std::size_t kLongestStation = 16;  // of a peer's id as shown
// Records read at a time: some 400 KB, so memory stays small for any log.
constexpr std::size_t kRecordsPerRead = 2048;
// Marks an empty slot of index_ and is also find's answer for a call not in the table, so find can
// return a slot's content as it is.
constexpr std::uint32_t kNone = 0xFFFFFFFF;
constexpr std::size_t kChunk = 4096;  // entries a chunk
// Entry::by is one byte and 0 means the own station, which leaves 1 to 255 for peers.
constexpr std::size_t kMostStations = 255;

const char* const kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Small letters fail here, so callers raise the text to capitals first.
bool call_character(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/'; }

char upper_char(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper_char(c);
  return out;
}

bool same_upper(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upper_char(x) == upper_char(y); });
}

// The names a mode is known by: the log's stored names first (in the
// order of the log's table), then the ADIF modes they map to, each once.
// `key` is the number of the ADIF mode a name compares as.
struct ModeName {
  std::string name, adif, adif_submode;
  std::uint8_t key;
};

// A mode's number is its place in `names`; its key groups the names that count as the same mode
// for a dupe. `keys` counts key 0 (unknown) too, so real keys run from 1 to keys - 1.
struct Modes {
  std::vector<ModeName> names{{"", "", "", 0}};  // 0: unknown
  std::uint8_t keys = 1;
  Modes() {
    std::vector<std::string> adif_modes{""};
    for (const exports::ModeNames& row : exports::mode_table()) {
      // The stored name then serves as the key, so such a mode gets a key of its own instead of
      // sharing one with every other row that lacks an ADIF mode.
      const std::string key = *row.adif_mode != '\0' ? row.adif_mode : row.stored;  // VOICE has no ADIF mode
      auto at = std::find(adif_modes.begin(), adif_modes.end(), key);
      // The first row of an ADIF mode adds it and later rows find it again, which is how BAUDOT
      // and ASCII, both RTTY, end up with one key.
      if (at == adif_modes.end()) at = adif_modes.insert(adif_modes.end(), key);
      names.push_back(
          {row.stored, row.adif_mode, row.adif_submode, static_cast<std::uint8_t>(at - adif_modes.begin())});
    }
    // ADIF modes that are not stored names themselves go after all the stored ones. stored_mode
    // relies on this order, as it searches only the first mode_table().size() names.
    for (std::size_t k = 1; k < adif_modes.size(); ++k) {
      const bool stored =
          std::any_of(names.begin(), names.end(), [&](const ModeName& m) { return m.name == adif_modes[k]; });
      if (!stored) names.push_back({adif_modes[k], adif_modes[k], "", static_cast<std::uint8_t>(k)});
    }
    keys = static_cast<std::uint8_t>(adif_modes.size());
  }
};

const Modes& modes() {
  // Built at the first call. The reader thread and the main thread may both get here first; C++
  // lets one build the table while the other waits.
  static const Modes table;
  return table;
}

const std::vector<std::string>& band_names() {
  static const std::vector<std::string> names = [] {
    // The empty name at 0 makes a band's number its index here, with 0 for unknown.
    std::vector<std::string> all{""};
    for (std::string_view band : exports::adif_bands()) all.push_back(upper(band));
    return all;
  }();
  return names;
}

// A band and a mode's key as one number of the dupe set, 0 when either is
// unknown.
std::uint8_t pair_of(std::uint8_t band, std::uint8_t mode) {
  if (band == 0 || mode == 0) return 0;
  const std::uint8_t key = modes().names[mode].key;
  // Keys of one band lie side by side: with keys = 5 there are 4 real ones, so band 3 with key 2
  // gives 2 * 4 + 2 = 10. The highest result is the number of bands times (keys - 1); it has to
  // stay within 255, the range of the byte and of the Pairs bitset.
  return static_cast<std::uint8_t>((band - 1) * (modes().keys - 1) + key);
}

// "14 DEC 26".
std::string shown_date(int date) {
  char text[16];
  // 20261214 splits into 14, month 12 (DEC) and 2026 % 100 = 26. A date of 0 would index before
  // kMonths, so notice asks for this only when the date is known.
  std::snprintf(text, sizeof text, "%d %s %02d", date % 100, kMonths[(date / 100) % 100 - 1], (date / 10000) % 100);
  return text;
}

// Strictly later: equal moments give false. Callers negate it to ask for "at or after".
bool later(std::uint32_t date, int minute, std::uint32_t than_date, int than_minute) {
  return date != than_date ? date > than_date : minute > than_minute;
}

// The finalizer of MurmurHash3 for 64 bits. The tables take a slot from the lowest bits alone, so
// every part of the input has to reach those.
std::uint64_t mixed(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  return h ^ (h >> 33);
}

// Hashes all 16 bytes, the padding after a short call included, so equal calls hash alike only
// because make_key clears the key first. memcpy is used as a char array need not be aligned for a
// 64-bit read.
std::uint64_t hash_of(const CallKey& key) {
  std::uint64_t a, b;
  std::memcpy(&a, key.text, 8);
  std::memcpy(&b, key.text + 8, 8);
  return mixed(a ^ mixed(b + 0x9E3779B97F4A7C15ULL));
}

// A peer's id as the notice may show it: letters, digits and - _ / . only.
std::string shown_station(std::string_view id) {
  // One character outside the set, an empty id or one of more than 16 characters turns the whole
  // id into "?", so all such peers share one number in station_number.
  const bool clean = !id.empty() && id.size() <= kLongestStation && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '/' || c == '.';
  });
  return clean ? std::string(id) : "?";
}

}  // namespace

std::string base_call(std::string_view call) {
  const std::string text = upper(call);
  if (text.empty() || text.size() > kLongestCall) return {};
  if (!std::all_of(text.begin(), text.end(), call_character)) return {};
  std::string_view best, rest = text;
  // The second condition gives a text with nothing before its first slash another round; for "/"
  // that round finds no slash and breaks, and the result is "". On equal lengths the earlier part
  // wins.
  while (!rest.empty() || best.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part.size() > best.size()) best = part;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return std::string(best);
}

// A call of exactly 16 characters fills the array and has no NUL after it, hence the bounded
// strnlen.
std::string_view CallKey::view() const { return std::string_view(text, strnlen(text, sizeof text)); }

bool CallKey::operator==(const CallKey& other) const { return std::memcmp(text, other.text, sizeof text) == 0; }

// Picks the same part as base_call, but in one pass and without building a string, since it runs
// for every record of the log.
bool make_key(std::string_view call, CallKey& key) {
  // Clearing comes first: comparison and hash cover the bytes after the call as well, and a failed
  // call leaves an empty key instead of an old one.
  key = CallKey{};
  if (call.empty() || call.size() > kLongestCall) return false;
  std::size_t best_at = 0, best_size = 0, part_at = 0;
  // i goes one past the end so that the end closes the last part as a slash would. "DL/QL4VK/P"
  // closes parts at 2, 8 and 10 with sizes 2, 5 and 1, which keeps best_at = 3 and the key QL4VK.
  for (std::size_t i = 0; i <= call.size(); ++i) {
    if (i < call.size() && call[i] != '/') {
      if (!call_character(upper_char(call[i]))) return false;
      continue;
    }
    if (i - part_at > best_size) best_at = part_at, best_size = i - part_at;
    part_at = i + 1;
  }
  if (best_size == 0 || best_size > sizeof key.text) return false;
  for (std::size_t i = 0; i < best_size; ++i) key.text[i] = upper_char(call[best_at + i]);
  return true;
}

// Band numbers start at 1, so an index of -1 comes out as 0, unknown.
std::uint8_t band_of_hz(long long hz) { return static_cast<std::uint8_t>(exports::adif_band_index(hz) + 1); }

std::uint8_t band_named(std::string_view adif_name) {
  const std::vector<std::string>& names = band_names();
  for (std::size_t i = 1; i < names.size(); ++i)
    if (same_upper(names[i], adif_name)) return static_cast<std::uint8_t>(i);
  return 0;
}

std::uint8_t stored_mode(std::string_view stored) {
  stored = exports::trim(stored);
  const std::vector<ModeName>& names = modes().names;
  // The stored names come first, one for each row of the log's table.
  for (std::size_t i = 1; i <= exports::mode_table().size(); ++i)
    if (names[i].name == stored) return static_cast<std::uint8_t>(i);
  return 0;
}

// An exact submode wins at once. Without a submode the first name that has none is taken, and
// stored names come before ADIF's own. A submode that matches no row falls back to the name equal
// to the ADIF mode, or 0, rather than claiming one of the log's more exact names.
std::uint8_t adif_mode(std::string_view mode, std::string_view submode) {
  const std::vector<ModeName>& names = modes().names;
  std::uint8_t plain = 0, named = 0;
  for (std::size_t i = 1; i < names.size(); ++i) {
    const ModeName& m = names[i];
    // Names without an ADIF mode are passed over, so an empty `mode` does not match them.
    if (m.adif.empty() || !same_upper(m.adif, mode)) continue;
    if (!submode.empty() && same_upper(m.adif_submode, submode)) return static_cast<std::uint8_t>(i);
    if (m.adif_submode.empty() && plain == 0) plain = static_cast<std::uint8_t>(i);
    if (m.name == m.adif) named = static_cast<std::uint8_t>(i);
  }
  if (submode.empty() && plain != 0) return plain;
  return named;
}

std::string_view band_name(std::uint8_t band) {
  return band < band_names().size() ? std::string_view(band_names()[band]) : std::string_view();
}

std::string_view mode_name(std::uint8_t mode) {
  return mode < modes().names.size() ? std::string_view(modes().names[mode].name) : "";
}

int checked_date(int year, int month, int day) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes kDays. The range spans exactly 100 years, so the
  // two-digit year in shown_date stands for one year only.
  if (year < 1969 || year > 2068 || month < 1 || month > 12 || day < 1) return 0;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return 0;
  return year * 10000 + month * 100 + day;
}

// On false `worked` may already be partly changed, so the caller must not use it. An unknown band,
// mode or date does not fail the record: the contact still counts as worked.
bool worked_from_record(const QsoRecord& record, Worked& worked) {
  exports::RecordKey key;
  if (!exports::read_record_key(record, key) || !make_key(key.call, worked.call)) return false;
  worked.date = checked_date(key.date.year, key.date.month, key.date.day);
  worked.minute = key.minute;
  worked.band = key.freq_hz != 0 ? band_of_hz(key.freq_hz) : 0;
  worked.mode = stored_mode(key.mode);
  return true;
}

// The table: entries in chunks that never move, found through an index of
// open addressing (linear probing, at most half full).

WorkedTable::WorkedTable() : stations_{""} {}

// Entry 5000 is number 904 of chunk 1. Growing chunks_ moves only the pointers, so an Entry& held
// by a caller stays valid through an insert.
WorkedTable::Entry& WorkedTable::at(std::uint32_t index) const { return chunks_[index / kChunk][index % kChunk]; }

std::uint32_t WorkedTable::find(const CallKey& call) const { return find(call, hash_of(call)); }

std::uint32_t WorkedTable::find(const CallKey& call, std::uint64_t hash) const {
  if (index_.empty()) return kNone;
  const std::size_t mask = index_.size() - 1;
  // Ends at the call or at the first empty slot. The index is at most half full, so there is an
  // empty slot to stop at.
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t index = index_[slot];
    if (index == kNone || at(index).call == call) return index;
  }
}

// Only for a call that is not in the index yet; its entry must already hold the call, as the slot
// is worked out from it.
void WorkedTable::place(std::uint32_t index) {
  const std::size_t mask = index_.size() - 1;
  std::size_t slot = hash_of(at(index).call) & mask;
  while (index_[slot] != kNone) slot = (slot + 1) & mask;
  index_[slot] = index;
}

void WorkedTable::grow_index() {
  // The size starts at 1024 and doubles, staying a power of two as the slot masks require. Freed
  // entries have count 0 and are left out below.
  index_.assign(std::max<std::size_t>(1024, index_.size() * 2), kNone);
  // The entries in their order, not the old index's: memory read straight on.
  for (std::uint32_t index = 0; index < used_; ++index)
    if (at(index).count != 0) place(index);
}

// The call must not be in the table yet. The entry comes back with count 0, which grow_index reads
// as free, so the caller has to pass it to take before anything else is inserted.
WorkedTable::Entry& WorkedTable::insert(const CallKey& call, bool network) {
  if (network && network_calls_ >= kMostNetworkCalls) evict_oldest_network_call();
  // With 1024 slots the 513th call makes 513 * 2 = 1026 and doubles the index. An empty index
  // grows here too, before place needs it.
  if ((live_ + 1) * 2 > index_.size()) grow_index();
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    if (used_ % kChunk == 0) chunks_.push_back(std::make_unique<Entry[]>(kChunk));
    index = used_++;
  }
  Entry& entry = at(index);
  // A reused entry still holds its former call's bands and modes, so it is wiped.
  entry = Entry{};
  entry.call = call;
  if (network) {
    entry.flags = kNetwork;
    ++network_calls_;
    network_order_.push_back(index);
  }
  ++live_;
  place(index);
  return entry;
}

// Oldest means first reported longest ago: a later report of the same call does not move it back
// in the queue.
void WorkedTable::evict_oldest_network_call() {
  while (!network_order_.empty()) {
    const std::uint32_t index = network_order_.front();
    network_order_.pop_front();
    // An entry the own log has worked since stays; its place here is stale.
    if ((at(index).flags & kNetwork) != 0) {
      // Removal happens only here, after the place in the queue is gone, so a reused index cannot
      // meet an old place of its own.
      remove(index);
      return;
    }
  }
}

void WorkedTable::remove(std::uint32_t index) {
  Entry& entry = at(index);
  const std::size_t mask = index_.size() - 1;
  std::size_t hole = hash_of(entry.call) & mask;
  while (index_[hole] != index) hole = (hole + 1) & mask;
  // Backward shift: a later entry of the run moves into the hole when its
  // home slot does not lie between the hole and itself.
  for (std::size_t next = (hole + 1) & mask; index_[next] != kNone; next = (next + 1) & mask) {
    const std::size_t home = hash_of(at(index_[next]).call) & mask;
    // Distances are masked to work across the end of the index. With the hole at 2 and an entry at
    // 4, home 1 gives 3 >= 2 and it moves; home 3 gives 1 < 2 and it stays, since in slot 2 a
    // search starting at 3 would miss it. An unfilled hole would cut off the calls behind it.
    if (((next - home) & mask) >= ((next - hole) & mask)) {
      index_[hole] = index_[next];
      hole = next;
    }
  }
  index_[hole] = kNone;
  if ((entry.flags & kSpilled) != 0) {
    std::uint32_t spill;
    std::memcpy(&spill, entry.pairs, sizeof spill);
    free_spills_.push_back(spill);
  }
  if ((entry.flags & kNetwork) != 0) --network_calls_;
  entry.flags = 0;
  entry.count = 0;  // free
  free_.push_back(index);
  --live_;
}

// `pair` must not be 0: that would match an unused inline slot.
bool WorkedTable::has_pair(const Entry& entry, std::uint8_t pair) const {
  if ((entry.flags & kSpilled) != 0) {
    std::uint32_t spill;
    std::memcpy(&spill, entry.pairs, sizeof spill);
    return spilled_[spill].test(pair);
  }
  return std::find(std::begin(entry.pairs), std::end(entry.pairs), pair) != std::end(entry.pairs);
}

// Eight pairs fit in the entry; the ninth moves them all to a bitset whose number then takes the
// first bytes of `pairs`. A number is kept, not a pointer, because spilled_ may move as it grows.
void WorkedTable::add_pair(Entry& entry, std::uint8_t pair) {
  if (pair == 0 || has_pair(entry, pair)) return;
  if ((entry.flags & kSpilled) != 0) {
    std::uint32_t spill;
    std::memcpy(&spill, entry.pairs, sizeof spill);
    spilled_[spill].set(pair);
    return;
  }
  for (std::uint8_t& slot : entry.pairs)
    if (slot == 0) {
      slot = pair;
      return;
    }
  // More bands and modes than the entry holds: a set of its own.
  std::uint32_t spill;
  if (!free_spills_.empty()) {
    spill = free_spills_.back();
    free_spills_.pop_back();
    spilled_[spill].reset();
  } else {
    spill = static_cast<std::uint32_t>(spilled_.size());
    spilled_.emplace_back();
  }
  // The held pairs have to be copied before the memcpy below writes over them.
  for (std::uint8_t held : entry.pairs) spilled_[spill].set(held);
  spilled_[spill].set(pair);
  std::memcpy(entry.pairs, &spill, sizeof spill);
  entry.flags |= kSpilled;
}

void WorkedTable::take(Entry& entry, const Worked& worked, std::uint8_t by) {
  ++entry.count;
  // The first contact always sets the "last" fields; after that only one at the same moment or
  // later does. An older contact still raises the count and adds its band and mode. Date 0 sorts
  // before any known date.
  if (entry.count == 1 || !later(entry.date, entry.minute, static_cast<std::uint32_t>(worked.date), worked.minute)) {
    entry.date = static_cast<std::uint32_t>(worked.date);
    entry.minute = static_cast<std::uint16_t>(worked.minute);
    entry.band = worked.band;
    entry.mode = worked.mode;
    entry.by = by;
  }
  add_pair(entry, pair_of(worked.band, worked.mode));
}

void WorkedTable::add(const Worked& worked) {
  const std::uint32_t index = find(worked.call);
  take_own(index != kNone ? at(index) : insert(worked.call, false), worked);
}

void WorkedTable::add_all(const Worked* worked, std::size_t count) {
  // The index's slot of a contact some way ahead, and the entry of one
  // nearer, are fetched while this one is taken: a long log's calls are
  // spread over more memory than any cache holds.
  constexpr std::size_t kSlotsAhead = 32, kEntriesAhead = 12;
  std::vector<std::uint64_t> hashes(count);
  for (std::size_t i = 0; i < count; ++i) hashes[i] = hash_of(worked[i].call);
  for (std::size_t i = 0; i < count; ++i) {
    if (!index_.empty()) {
      // Taken anew each round, since an insert may have grown the index.
      const std::size_t mask = index_.size() - 1;
      if (i + kSlotsAhead < count) __builtin_prefetch(&index_[hashes[i + kSlotsAhead] & mask]);
      if (i + kEntriesAhead < count) {
        // This slot was itself fetched 20 contacts earlier (32 - 12), so reading it should seldom
        // wait.
        const std::uint32_t ahead = index_[hashes[i + kEntriesAhead] & mask];
        if (ahead != kNone) __builtin_prefetch(&at(ahead));
      }
    }
    // Looked up only now, because a contact just before it in the same batch may have inserted the
    // call.
    const std::uint32_t index = find(worked[i].call, hashes[i]);
    take_own(index != kNone ? at(index) : insert(worked[i].call, false), worked[i]);
  }
}

void WorkedTable::take_own(Entry& entry, const Worked& worked) {
  if ((entry.flags & kNetwork) != 0) {
    // Its place in network_order_ remains until evict_oldest_network_call meets it and passes it
    // over.
    entry.flags &= static_cast<std::uint8_t>(~kNetwork);  // the own log's now: it stays
    --network_calls_;
  }
  take(entry, worked, 0);
}

std::uint8_t WorkedTable::station_number(std::string_view by) {
  const std::string shown = shown_station(by);
  for (std::size_t i = 1; i < stations_.size(); ++i)
    if (stations_[i] == shown) return static_cast<std::uint8_t>(i);
  if (stations_.size() > kMostStations) return 0;  // one name more than ids can be: shown as no one's
  stations_.push_back(shown);
  return static_cast<std::uint8_t>(stations_.size() - 1);
}

// A call of the own log stays the own log's when a peer reports it; only a call new to the table
// counts against kMostNetworkCalls.
void WorkedTable::add_reported(const Worked& worked, std::string_view by) {
  const std::uint8_t station = station_number(by);
  const std::uint32_t index = find(worked.call);
  take(index != kNone ? at(index) : insert(worked.call, true), worked, station);
}

void WorkedTable::name_mode_again(const Worked& worked) {
  const std::uint32_t index = find(worked.call);
  if (index == kNone || worked.mode == 0) return;
  Entry& entry = at(index);
  const ModeName& now = modes().names[entry.mode];
  const ModeName& again = modes().names[worked.mode];
  // Only the name shown changes, from RTTY to ASCII for example, and only if the reported contact
  // is still the last one. The keys are equal, so the entry's dupe pairs remain right.
  if (entry.date == static_cast<std::uint32_t>(worked.date) && entry.minute == worked.minute &&
      entry.band == worked.band && now.key == again.key && now.name == now.adif && again.name != again.adif)
    entry.mode = worked.mode;
}

std::vector<std::string> WorkedTable::notice(std::string_view call, std::uint8_t band, std::uint8_t mode) const {
  CallKey key;
  if (!make_key(call, key)) return {};
  const std::uint32_t index = find(key);
  if (index == kNone) return {};
  const Entry& entry = at(index);
  const std::string head = upper(call) + ": WORKED " + std::to_string(entry.count);
  std::string last;
  if (entry.band != 0) last += " " + std::string(band_name(entry.band));
  if (entry.mode != 0) last += " " + std::string(mode_name(entry.mode));
  if (entry.by != 0) last += " BY " + stations_[entry.by];
  std::string dupe;
  const std::uint8_t pair = pair_of(band, mode);
  // Compared by key: a call worked on LSB is a dupe on USB of the same band, and the text names
  // the mode in use now.
  if (pair != 0 && has_pair(entry, pair))
    dupe = "; DUPE " + std::string(band_name(band)) + " " + std::string(mode_name(mode));
  std::vector<std::string> forms;
  if (entry.date != 0) forms.push_back(head + " (LAST " + shown_date(static_cast<int>(entry.date)) + last + ")" + dupe);
  forms.push_back(head + " (LAST" + last + ")" + dupe);
  forms.push_back(head + dupe);
  if (!dupe.empty()) {  // the dupe is never cut
    forms.push_back(upper(call) + ": " + dupe.substr(2));
    forms.push_back(dupe.substr(2));
  }
  return forms;
}

bool ReportsSeen::holds(const std::vector<std::uint64_t>& set, std::uint64_t fingerprint) const {
  if (set.empty()) return false;
  const std::size_t mask = set.size() - 1;
  // 0 marks an empty slot, which is why first_time sets the lowest bit of every fingerprint.
  for (std::size_t slot = fingerprint & mask; set[slot] != 0; slot = (slot + 1) & mask)
    if (set[slot] == fingerprint) return true;
  return false;
}

bool ReportsSeen::first_time(const Worked& worked) {
  // The key goes into the fingerprint, not the mode's number, so one contact told as RTTY and
  // again as ASCII is recognized.
  const std::uint8_t key = modes().names[worked.mode].key;
  const std::uint64_t contact = static_cast<std::uint64_t>(worked.date) << 32 |
                                static_cast<std::uint64_t>(worked.minute) << 16 |
                                static_cast<std::uint64_t>(worked.band) << 8 | key;
  const std::uint64_t fingerprint = mixed(hash_of(worked.call) ^ mixed(contact)) | 1;
  if (holds(sets_[0], fingerprint) || holds(sets_[1], fingerprint)) return false;
  // Each set at most half full; when this one is, it becomes the last.
  if (held_ >= kMostRememberedReports) {
    // The full set stays searchable while the older one is emptied and refilled, so between 32768
    // and 65536 reports are remembered once the first set has filled.
    now_ ^= 1;
    held_ = 0;
    sets_[now_].clear();
  }
  std::vector<std::uint64_t>& set = sets_[now_];
  if (set.empty()) set.assign(2 * kMostRememberedReports, 0);
  const std::size_t mask = set.size() - 1;
  std::size_t slot = fingerprint & mask;
  while (set[slot] != 0) slot = (slot + 1) & mask;
  set[slot] = fingerprint;
  ++held_;
  return true;
}

// Destroying a std::thread that has not been joined ends the program, so the reader is stopped
// first.
WorkedBefore::~WorkedBefore() { stop(); }

void WorkedBefore::stop() {
  // The reader looks at this between batches, so the join waits for the batch in hand, at most
  // 2048 records.
  cancel_ = true;
  if (reader_.joinable()) reader_.join();
}

void WorkedBefore::start(const std::string& path, int since_date, int since_minute) {
  // No log yet, or none that is a file (writing one is refused in words):
  // nothing worked.
  std::string why;
  std::FILE* file = open_regular_file(path.c_str(), "rb", why);
  // taken_ is still true here, so ready() holds at once and the table is simply empty.
  if (file == nullptr) return;
  // The records on file now; one appended later is added by its writer.
  std::size_t records = 0;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long size = std::ftell(file);
    // The division drops an incomplete record at the end of the file.
    records = size > 0 ? static_cast<std::size_t>(size) / sizeof(QsoRecord) : 0;
  }
  std::rewind(file);
  std::setvbuf(file, nullptr, _IONBF, 0);  // read straight into the records
  taken_ = false;
  // The thread reads the file and writes loaded_ and kept_loaded_, nothing
  // else, until done_.
  reader_ = std::thread([this, file, records, since_date, since_minute] {
    read(file, records, since_date, since_minute);
    std::fclose(file);
    // Set last: once the main thread sees it, loaded_ and kept_loaded_ are complete.
    done_ = true;
  });
}

void WorkedBefore::read(std::FILE* file, std::size_t records, int since_date, int since_minute) {
  std::vector<QsoRecord> buffer(kRecordsPerRead);
  std::vector<Worked> contacts(kRecordsPerRead);
  std::size_t got;
  while (!cancel_ && records > 0 &&
         (got = std::fread(buffer.data(), sizeof(QsoRecord), std::min(records, buffer.size()), file)) > 0) {
    records -= got;
    std::size_t good = 0;
    for (std::size_t i = 0; i < got; ++i) {
      Worked& worked = contacts[good];
      // `good` does not advance, so the next record overwrites this slot and the contacts stay
      // without gaps for add_all.
      if (!worked_from_record(buffer[i], worked)) continue;
      ++good;
      // Keeps a contact at or after the given moment; since_date 0 keeps none.
      if (since_date != 0 && !later(static_cast<std::uint32_t>(since_date), since_minute,
                                    static_cast<std::uint32_t>(worked.date), worked.minute)) {
        if (kept_loaded_.size() >= kMostKeptContacts) kept_loaded_.pop_front();
        kept_loaded_.push_back(buffer[i]);
      }
    }
    loaded_.add_all(contacts.data(), good);
  }
}

bool WorkedBefore::ready() {
  // Does not wait for the file: take_over joins only a thread that has finished reading.
  if (!taken_ && done_) take_over();
  return taken_;
}

void WorkedBefore::take_over() {
  // The join comes before anything is moved, for table() and kept() may get here while the reader
  // still writes loaded_.
  if (reader_.joinable()) reader_.join();
  table_ = std::move(loaded_);
  kept_.insert(kept_.begin(), kept_loaded_.begin(), kept_loaded_.end());
  kept_loaded_.clear();
  // Replayed in the order they came, on top of the file's contacts, so a reported call that the
  // log already holds does not become a network call.
  for (const Pending& p : pending_) p.by.empty() ? table_.add(p.worked) : table_.add_reported(p.worked, p.by);
  pending_.clear();
  taken_ = true;
}

WorkedTable& WorkedBefore::table() {
  if (!taken_) take_over();
  return table_;
}

std::deque<QsoRecord>& WorkedBefore::kept() {
  if (!taken_) take_over();
  return kept_;
}

void WorkedBefore::add(const Worked& worked) {
  if (!ready()) {
    pending_.push_back({worked, ""});
    return;
  }
  table_.add(worked);
}

bool WorkedBefore::add_reported(const Worked& worked, std::string_view by) {
  // Asked before anything is put aside, so a contact told twice while the file is read waits in
  // pending_ once.
  if (!seen_.first_time(worked)) {
    if (ready()) table_.name_mode_again(worked);
    return false;
  }
  if (ready()) {
    table_.add_reported(worked, by);
  } else if (pending_reported_ < kMostPending) {
    ++pending_reported_;
    // An empty id is stored as "?", because "" in pending_ stands for the own log and take_over
    // would add the contact as one of its own.
    pending_.push_back({worked, by.empty() ? "?" : std::string(by)});
  }
  return true;
}

}  // namespace network
