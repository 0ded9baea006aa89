// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "network/worked.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "contact/qso_record.h"

namespace network {

namespace {

constexpr std::size_t kLongestCall = 20;
// Reported contacts remembered to count a second report of one once.
constexpr std::size_t kRecentReports = 64;
// Records read at a time: some 400 KB, so memory stays small for any log.
constexpr std::size_t kRecordsPerRead = 2048;
// Distinct bands and modes kept; more (only a peer could name them) are
// kept as unknown.
constexpr std::size_t kMostNames = 250;

const char* const kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

bool call_character(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/'; }

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// "14 DEC 26".
std::string shown_date(int date) {
  char text[16];
  const int month = (date / 100) % 100;
  std::snprintf(text, sizeof text, "%d %s %02d", date % 100, month >= 1 && month <= 12 ? kMonths[month - 1] : "???",
                (date / 10000) % 100);
  return text;
}

bool later(int date, int minute, int than_date, int than_minute) {
  return date != than_date ? date > than_date : minute > than_minute;
}

}  // namespace

std::string base_call(std::string_view call) {
  const std::string text = upper(call);
  if (text.empty() || text.size() > kLongestCall) return {};
  if (!std::all_of(text.begin(), text.end(), call_character)) return {};
  std::string_view best, rest = text;
  while (!rest.empty() || best.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part.size() > best.size()) best = part;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return std::string(best);
}

void stored_mode(std::string_view stored, Worked& worked) {
  const exports::ModeNames* row = exports::find_mode(stored);
  worked.mode_shown = row != nullptr ? row->stored : std::string(stored);
  worked.mode_key = row != nullptr && *row->adif_mode != '\0' ? row->adif_mode : worked.mode_shown;
}

void adif_mode(std::string_view mode, std::string_view submode, Worked& worked) {
  const std::string m = upper(mode), sub = upper(submode);
  worked.mode_key = m;
  worked.mode_shown = sub.empty() ? m : sub;
  const exports::ModeNames* plain = nullptr;
  for (const exports::ModeNames& row : exports::mode_table()) {
    if (m != row.adif_mode) continue;
    if (sub == row.adif_submode) {
      worked.mode_shown = row.stored;
      return;
    }
    if (plain == nullptr && *row.adif_submode == '\0') plain = &row;
  }
  if (plain != nullptr && sub.empty()) worked.mode_shown = plain->stored;
}

bool worked_from_contact(const exports::Contact& contact, Worked& worked) {
  worked = Worked{};
  worked.call = base_call(contact.call);
  if (worked.call.empty()) return false;
  worked.date = contact.on_date.year * 10000 + contact.on_date.month * 100 + contact.on_date.day;
  worked.minute = contact.on_minutes;
  worked.band = exports::adif_band(contact.freq_hz);
  stored_mode(contact.mode, worked);
  return true;
}

std::uint8_t WorkedTable::band_id(std::string_view band) {
  for (std::size_t i = 0; i < bands_.size(); ++i)
    if (bands_[i] == band) return static_cast<std::uint8_t>(i);
  if (bands_.size() >= kMostNames) return 0;
  bands_.emplace_back(band);
  return static_cast<std::uint8_t>(bands_.size() - 1);
}

std::uint8_t WorkedTable::mode_id(std::string_view key, std::string_view shown) {
  for (std::size_t i = 0; i < mode_keys_.size(); ++i)
    if (mode_keys_[i] == key && mode_names_[i] == shown) return static_cast<std::uint8_t>(i);
  if (mode_keys_.size() >= kMostNames) return 0;
  mode_keys_.emplace_back(key);
  mode_names_.emplace_back(shown);
  return static_cast<std::uint8_t>(mode_keys_.size() - 1);
}

void WorkedTable::add_to(Entry& entry, const Last& contact) {
  ++entry.count;
  if (entry.count == 1 || !later(entry.last.date, entry.last.minute, contact.date, contact.minute))
    entry.last = contact;
  // Band and mode as compared: the mode's key, whatever name it was shown by.
  std::uint8_t key_mode = contact.mode;
  for (std::size_t i = 0; i < mode_keys_.size(); ++i)
    if (mode_keys_[i] == mode_keys_[contact.mode]) {
      key_mode = static_cast<std::uint8_t>(i);
      break;
    }
  const auto band_mode = static_cast<std::uint16_t>(contact.band << 8 | key_mode);
  if (std::find(entry.band_modes.begin(), entry.band_modes.end(), band_mode) == entry.band_modes.end())
    entry.band_modes.push_back(band_mode);
}

void WorkedTable::add(const Worked& worked) {
  if (worked.call.empty()) return;
  Last contact{worked.date, worked.minute, band_id(worked.band), mode_id(worked.mode_key, worked.mode_shown)};
  add_to(entries_[worked.call], contact);
}

void WorkedTable::add_reported(const Worked& worked) {
  if (worked.call.empty()) return;
  const std::uint8_t band = band_id(worked.band);
  for (const Recent& seen : recent_) {
    if (seen.call != worked.call || seen.date != worked.date || seen.minute != worked.minute || seen.band != band)
      continue;
    Entry& entry = entries_[worked.call];
    if (entry.last.date == worked.date && entry.last.minute == worked.minute && worked.mode_shown != worked.mode_key)
      entry.last.mode = mode_id(worked.mode_key, worked.mode_shown);
    return;
  }
  if (recent_.size() >= kRecentReports) recent_.erase(recent_.begin());
  recent_.push_back({worked.call, worked.date, worked.minute, band});
  add(worked);
}

std::string WorkedTable::notice(std::string_view call, std::string_view band, std::string_view mode_key,
                                std::string_view mode_shown) const {
  const auto found = entries_.find(base_call(call));
  if (found == entries_.end()) return {};
  const Entry& entry = found->second;
  std::string text = upper(call) + ": WORKED " + std::to_string(entry.count) + " (LAST";
  if (entry.last.date != 0) text += " " + shown_date(entry.last.date);  // a peer may send no date
  if (!bands_[entry.last.band].empty()) text += " " + upper(bands_[entry.last.band]);
  if (!mode_names_[entry.last.mode].empty()) text += " " + mode_names_[entry.last.mode];
  text += ")";
  if (band.empty() || mode_key.empty()) return text;
  for (std::uint16_t band_mode : entry.band_modes) {
    if (bands_[band_mode >> 8] != band || mode_keys_[band_mode & 0xFF] != mode_key) continue;
    text += "; DUPE " + upper(band) + " " + std::string(mode_shown);
    break;
  }
  return text;
}

WorkedBefore::~WorkedBefore() { stop(); }

void WorkedBefore::stop() {
  cancel_ = true;
  if (reader_.joinable()) reader_.join();
}

void WorkedBefore::start(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return;  // no log yet: nothing worked
  // The records on file now; one appended later is added by its writer.
  std::size_t left = 0;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long size = std::ftell(file);
    left = size > 0 ? static_cast<std::size_t>(size) / sizeof(QsoRecord) : 0;
  }
  std::rewind(file);
  taken_ = false;
  // The thread reads the file and writes loaded_, nothing else, until done_.
  reader_ = std::thread([this, file, left]() mutable {
    std::vector<QsoRecord> records(kRecordsPerRead);
    int number = 0;
    std::size_t got;
    while (!cancel_ && left > 0 &&
           (got = std::fread(records.data(), sizeof(QsoRecord), std::min(left, records.size()), file)) > 0) {
      left -= got;
      for (std::size_t i = 0; i < got; ++i) {
        exports::Contact contact;
        Worked worked;
        if (exports::read_record(records[i], ++number, contact).empty() && worked_from_contact(contact, worked))
          loaded_.add(worked);
      }
    }
    std::fclose(file);
    done_ = true;
  });
}

bool WorkedBefore::ready() {
  if (!taken_ && done_) take_over();
  return taken_;
}

void WorkedBefore::take_over() {
  if (reader_.joinable()) reader_.join();
  table_ = std::move(loaded_);
  for (const auto& [worked, reported] : pending_) reported ? table_.add_reported(worked) : table_.add(worked);
  pending_.clear();
  taken_ = true;
}

WorkedTable& WorkedBefore::table() {
  if (!taken_) take_over();
  return table_;
}

void WorkedBefore::add(const Worked& worked, bool reported) {
  if (!ready()) {
    pending_.emplace_back(worked, reported);
    return;
  }
  reported ? table_.add_reported(worked) : table_.add(worked);
}

}  // namespace network
