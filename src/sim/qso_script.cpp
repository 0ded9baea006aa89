// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "sim/qso_script.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <sstream>

namespace sim {
namespace {

// Plays the other station's side of a contact as a state machine with one pending action and one
// deadline. start() arms the first CQ, advance() runs what has fallen due through act(), and act()
// puts a text in outbox_ and schedules what follows. operator_over() reads a finished transmission
// and, if it concerns the station, schedules a reply. As there is a single pending slot,
// scheduling the reply also cancels the CQ or timeout that was waiting. Texts stay in outbox_
// until take_transmissions() collects them.
constexpr std::array<const char*, 12> kNames = {"ALF", "BEA", "CASS", "DOV",  "EDDA", "FINN",
                                                "GUS", "HAL", "IDA",  "JORN", "KAI",  "LEV"};
constexpr std::array<const char*, 10> kQths = {"MILLBROOK", "EASTFIELD", "STONEHAVEN", "LAKEMOOR", "ASHFORD",
                                               "REDCLIFF",  "NORTHWOOD", "WESTMERE",   "OAKRIDGE", "FENWICK"};
constexpr std::array<const char*, 4> kReports = {"599", "579", "589", "569"};

// Words that end a QTH given on a line of its own.
constexpr std::array<const char*, 10> kStopWords = {"K", "KN", "PSE", "HW", "HW?", "ES", "DE", "SK", "73", "NAME"};

// These delays are in seconds before scaling: after() divides them by speed_, so at speed 4 the
// patience of 120 lasts 30.
constexpr double kFirstCq = 2.0;  // seconds after start(), plus up to 1.5
constexpr double kReplyDelay = 2.0;
constexpr double kBusyRetry = 3.0;
constexpr double kPatience = 120.0;  // for the operator's next over
constexpr double kAfterGivingUp = 5.0;

using Line = std::vector<std::string>;

// Upper-cases the text and splits it into lines of words; characters other than letters, digits,
// "/" and "?" separate words. There is at least one line, and the last may be empty: "de
// qb2cd\r\n" gives {DE, QB2CD} and {}.
std::vector<Line> lines_of(const std::string& text) {
  std::vector<Line> lines(1);
  std::string word;
  auto flush = [&] {
    if (!word.empty()) lines.back().push_back(word);
    word.clear();
  };
  for (char raw : text) {
    // The cast matters: toupper() and isalnum() are undefined for negative values, which a plain
    // char may hold.
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw)));
    if (c == '\r' || c == '\n') {
      flush();
      // The CR of a CR LF pair opens the new line; the LF then finds it empty and adds nothing.
      if (!lines.back().empty()) lines.emplace_back();
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '?') {
      word.push_back(c);
    } else {
      flush();
    }
  }
  flush();
  return lines;
}

// Needs both a digit and a letter, so "599" and "NAME" are not taken for calls while "QB2CD" is.
bool looks_like_call(const std::string& word) {
  if (word.size() < 3 || word.size() > 12) return false;
  bool digit =
      std::any_of(word.begin(), word.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  bool letter =
      std::any_of(word.begin(), word.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
  return digit && letter;
}

bool is_stop_word(const std::string& word) {
  return std::find(kStopWords.begin(), kStopWords.end(), word) != kStopWords.end();
}

// The words after `at` up to a stop word or the end of the line.
std::string words_from(const Line& line, size_t at) {
  // With `at` 2, {QTH, IS, OAK, RIDGE, HW?} gives "OAK RIDGE"; a stop word at `at` itself gives an
  // empty string.
  std::string out;
  for (size_t i = at; i < line.size() && !is_stop_word(line[i]); ++i) out += (out.empty() ? "" : " ") + line[i];
  return out;
}

// The word after `key` (and an "IS" after it), wherever `key` stands.
std::string value_after(const std::vector<Line>& lines, const std::string& key, bool rest_of_line) {
  // The first `key` with a word after it decides, even if that yields nothing: "QTH K" returns an
  // empty string and later lines are not searched.
  for (const Line& line : lines)
    for (size_t i = 0; i + 1 < line.size(); ++i) {
      if (line[i] != key) continue;
      size_t at = i + 1;
      if (line[at] == "IS" && at + 1 < line.size()) ++at;
      return rest_of_line ? words_from(line, at) : line[at];
    }
  return "";
}

// Works on the raw text because lines_of() drops the plus signs. The result is upper-cased so that
// it can be compared with words from lines_of(): "+bob+" gives "BOB", "++" nothing.
std::string name_in_plus_signs(const std::string& over) {
  size_t open = over.find('+');
  if (open == std::string::npos) return "";
  size_t close = over.find('+', open + 1);
  if (close == std::string::npos || close == open + 1) return "";
  std::string name = over.substr(open + 1, close - open - 1);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

HeardOperator read_operator(const std::string& over, const std::string& station_call) {
  HeardOperator heard;
  std::vector<Line> lines = lines_of(over);
  for (const Line& line : lines) {
    for (size_t i = 0; i + 1 < line.size() && heard.call.empty(); ++i) {
      if (line[i] != "DE") continue;
      for (size_t j = i + 1; j < line.size(); ++j) {
        // Passing over the station's own call keeps the operator from being recorded under it.
        if (!looks_like_call(line[j]) || line[j] == station_call) continue;
        heard.call = line[j];
        // "DE CALL CALL NAME IN QTH": the CALL message with its plus signs
        // lost, as Baudot cannot send them.
        size_t k = j + 1;
        while (k < line.size() && line[k] == heard.call) ++k;
        // The bound guarantees a name, "IN" and at least one word of QTH. In "DE QB2CD QB2CD BOB
        // IN OAKRIDGE K" j is 1 and k is 3, so the name is BOB and the QTH starts at word 5.
        if (k + 2 < line.size() && line[k + 1] == "IN") {
          heard.name = line[k];
          heard.qth = words_from(line, k + 2);
        }
        break;
      }
    }
    if (!heard.call.empty()) break;
  }
  // From here on, a later source replaces an earlier one if it found something: "NAME X" wins over
  // plus signs, and those over the name that followed the call.
  if (std::string name = name_in_plus_signs(over); !name.empty()) heard.name = name;
  if (std::string name = value_after(lines, "NAME", false); !name.empty()) heard.name = name;
  if (std::string qth = value_after(lines, "QTH", true); !qth.empty()) heard.qth = qth;
  if (heard.qth.empty() && !heard.name.empty()) {
    // "+NAME+ IN QTH" with the plus signs kept.
    for (const Line& line : lines)
      for (size_t i = 0; i + 2 < line.size(); ++i)
        if (line[i] == heard.name && line[i + 1] == "IN") heard.qth = words_from(line, i + 2);
  }
  return heard;
}

// A speed of zero or less becomes 1, as after() divides by it. The random draws must keep their
// order, station first and then the CQ delay, or a seed would give a different run.
QsoScript::QsoScript(uint64_t seed, double speed) : rng_(seed), speed_(speed > 0 ? speed : 1.0) {
  new_station();
  first_cq_ = kFirstCq + static_cast<double>(rng_.between(0, 1500)) / 1000.0;
}

void QsoScript::start(Time now) {
  now_ = std::max(now_, now);
  schedule(Pending::kCq, after(first_cq_));
}

// Counts in microseconds from now_, so callers bring now_ up to date first. 2 seconds at speed 4
// is 500,000.
Time QsoScript::after(double seconds) const { return now_ + Time(static_cast<long long>(seconds * 1e6 / speed_)); }

void QsoScript::schedule(Pending what, Time at) {
  pending_ = what;
  next_ = at;
}

void QsoScript::new_station() {
  std::string call = "Q";
  call += static_cast<char>('A' + rng_.between(0, 25));
  call += static_cast<char>('0' + rng_.between(0, 9));
  int suffix = static_cast<int>(rng_.between(2, 3));
  for (int i = 0; i < suffix; ++i) call += static_cast<char>('A' + rng_.between(0, 25));
  // A braced list is evaluated from left to right, so name, QTH and report take their random
  // numbers in a fixed order.
  station_ = {call, kNames[rng_.between(0, kNames.size() - 1)], kQths[rng_.between(0, kQths.size() - 1)],
              kReports[rng_.between(0, kReports.size() - 1)]};
  heard_ = {};
}

void QsoScript::advance(Time now, bool band_busy) {
  while (next_ <= now) {
    // The clock is set to the deadline, not to `now`, so a long step plays out as several short
    // ones would: a CQ due at 10 s is followed by one due at 35 to 45 s, even if `now` is already
    // 60 s.
    now_ = next_;
    // The pending action is kept and its time moved to 3 s after `now`. This holds for the give-up
    // timer too, so the station does not lose patience while the band is busy.
    if (band_busy) {
      now_ = now;
      next_ = after(kBusyRetry);
      break;
    }
    act(now_);
  }
  now_ = std::max(now_, now);
}

void QsoScript::act(Time now) {
  now_ = now;
  // Draws its random number when called, so the cases that do not send a CQ leave the sequence
  // alone.
  auto cq_gap = [&] { return after(static_cast<double>(rng_.between(25, 35))); };
  switch (pending_) {
    case Pending::kNothing:
    case Pending::kCq:
      outbox_.push_back(cq_text());
      schedule(Pending::kCq, cq_gap());
      break;
    case Pending::kCallBack:
      outbox_.push_back(call_back_text());
      state_ = State::kCalledOperator;
      // The timeout runs unless operator_over() replaces it with a reply.
      schedule(Pending::kGiveUp, after(kPatience));
      break;
    case Pending::kAnswer:
      outbox_.push_back(answer_text());
      state_ = State::kInContact;
      schedule(Pending::kGiveUp, after(kPatience));
      break;
    case Pending::kSignOff:
      // The text must be built before new_station(), which replaces station_ and clears heard_.
      outbox_.push_back(sign_off_text());
      new_station();
      state_ = State::kCalling;
      schedule(Pending::kCq, cq_gap());
      break;
    case Pending::kGiveUp:
      // Giving up sends nothing and keeps the same station; what it knew of the operator is
      // dropped.
      heard_ = {};
      state_ = State::kCalling;
      schedule(Pending::kCq, after(kAfterGivingUp));
      break;
  }
}

bool QsoScript::names_station(const std::string& over) const {
  for (const Line& line : lines_of(over))
    if (std::find(line.begin(), line.end(), station_.call) != line.end()) return true;
  return false;
}

void QsoScript::operator_over(const std::string& over, Time now) {
  now_ = std::max(now_, now);
  HeardOperator heard = read_operator(over, station_.call);
  // Merges rather than overwrites, so a name given in one over survives a later one without it.
  auto learn = [&] {
    if (!heard.call.empty()) heard_.call = heard.call;
    if (!heard.name.empty()) heard_.name = heard.name;
    if (!heard.qth.empty()) heard_.qth = heard.qth;
  };
  bool for_us = names_station(over);
  // Once in contact, either call sign is enough and "DE" is not needed. An over with neither is
  // ignored and leaves the timeout running.
  if (state_ == State::kInContact) {
    bool names_operator = !heard_.call.empty() && over.find(heard_.call) != std::string::npos;
    if (for_us || names_operator) {
      learn();
      schedule(Pending::kSignOff, after(kReplyDelay));
    }
    return;
  }
  // The replies open with the operator's call, so without one there is nobody to answer.
  if (heard.call.empty()) return;
  if (for_us) {
    learn();
    // state_ stays as it is until act() sends the text; a further over before then is judged by
    // the old state.
    schedule(Pending::kAnswer, after(kReplyDelay));
    return;
  }
  bool calls_cq = false;
  for (const Line& line : lines_of(over))
    calls_cq = calls_cq || std::find(line.begin(), line.end(), "CQ") != line.end();
  // After calling an operator back, the station ignores further CQs until it is answered or gives
  // up.
  if (calls_cq && state_ == State::kCalling) {
    learn();
    schedule(Pending::kCallBack, after(kReplyDelay));
  }
}

std::vector<std::string> QsoScript::take_transmissions() {
  std::vector<std::string> out;
  out.swap(outbox_);
  return out;
}

std::string QsoScript::cq_text() const {
  const std::string& c = station_.call;
  return "\r\nCQ CQ CQ DE " + c + " " + c + " " + c + "\r\nPSE K\r\n";
}

std::string QsoScript::call_back_text() const {
  const std::string& c = station_.call;
  const std::string& op = heard_.call;
  return "\r\n" + op + " " + op + " DE " + c + " " + c + " " + c + " K\r\n";
}

// Needs heard_.call, which operator_over() has filled in before this answer is scheduled. The name
// may be missing, and then the greeting is "OM".
std::string QsoScript::answer_text() const {
  const std::string& c = station_.call;
  const std::string& op = heard_.call;
  std::string greeting = heard_.name.empty() ? "OM" : heard_.name;
  return "\r\n" + op + " DE " + c + "\r\nGD " + greeting + " ES TNX FER CALL\r\nUR RST " + station_.rst + " " +
         station_.rst + "\r\nNAME " + station_.name + " " + station_.name + "\r\nQTH " + station_.qth + " " +
         station_.qth + "\r\nHW? " + op + " DE " + c + " K\r\n";
}

std::string QsoScript::sign_off_text() const {
  const std::string& c = station_.call;
  const std::string& op = heard_.call;
  std::string greeting = heard_.name.empty() ? "OM" : heard_.name;
  return "\r\n" + op + " DE " + c + "\r\nTNX FER QSO " + greeting + " 73 ES GUD DX\r\n" + op + " DE " + c + " SK\r\n";
}

}  // namespace sim
