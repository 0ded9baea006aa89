// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "logbook/heard.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr size_t kNameMax = 20, kQthMax = 30;

// The words between a keyword and its value.
bool filler(std::string_view word) { return word == "IS" || word == "HR" || word == "HERE" || word == "MY"; }

// Where a QTH's words end: the next item of the exchange, or its end.
bool ends_qth(std::string_view word) {
  static constexpr std::string_view kStops[] = {"NAME", "OP", "RST", "UR",  "ES", "K",  "KN",  "BK",  "DE",
                                                "SK",   "AR", "HW",  "HW?", "=",  "73", "TNX", "PSE", "RIG"};
  return std::find(std::begin(kStops), std::end(kStops), word) != std::end(kStops);
}

std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    const size_t start = line.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    const size_t end = std::min(line.find(' ', start), line.size());
    std::string word(line.substr(start, end - start));
    for (char& c : word)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Punctuation around a word is no part of it; a question mark is kept,
    // so that "NAME?" asks rather than tells.
    while (!word.empty() && std::string_view(".,:;!").find(word.back()) != std::string_view::npos) word.pop_back();
    // A word holding a byte that a log record cannot hold (DEL from a
    // noisy line) is no word of the exchange.
    const bool printable = std::all_of(word.begin(), word.end(), [](char c) { return c > ' ' && c <= '~'; });
    if (!word.empty() && printable) words.push_back(word);
    at = end;
  }
  return words;
}

bool all_letters(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// A report as sent, "589", "59" or in cut numbers "5NN": as digits, or "".
std::string report(std::string_view word) {
  if (word.size() < 2 || word.size() > 3) return "";
  std::string digits(word);
  for (char& c : digits)
    if (c == 'N') c = '9';
  if (digits[0] < '1' || digits[0] > '5') return "";
  for (size_t i = 1; i < digits.size(); ++i)
    if (digits[i] < '1' || digits[i] > '9') return "";
  return digits;
}

// The QTH's words from `first` on: up to the next item, a repeat of the
// whole left out ("OAKRIDGE OAKRIDGE", "NEW YORK NEW YORK").
std::string qth_from(const std::vector<std::string>& words, size_t first) {
  size_t end = first;
  while (end < words.size() && !ends_qth(words[end])) ++end;
  size_t count = end - first;
  for (size_t half = 1; half <= count / 2; ++half) {
    if (count % half != 0) continue;
    bool repeats = true;
    for (size_t i = half; i < count && repeats; ++i) repeats = words[first + i] == words[first + i % half];
    if (repeats) {
      count = half;
      break;
    }
  }
  std::string qth;
  for (size_t i = first; i < first + count; ++i) {
    const std::string more = (qth.empty() ? "" : " ") + words[i];
    if (qth.size() + more.size() > kQthMax) break;
    qth += more;
  }
  return qth;
}

struct Reader {
  std::string_view my_call, his_call;
  bool ours = false;
  Heard heard;

  // The value after a keyword at `at`, past its fillers, or npos.
  static size_t value_at(const std::vector<std::string>& words, size_t at) {
    size_t i = at + 1;
    while (i < words.size() && filler(words[i])) ++i;
    return i < words.size() ? i : std::string::npos;
  }

  void line(const std::vector<std::string>& words) {
    for (size_t i = 0; i < words.size(); ++i) {
      const std::string& w = words[i];
      if (w == "DE" && i + 1 < words.size()) {
        if (words[i + 1] == my_call) ours = true;
        if (words[i + 1] == his_call) ours = false;
        continue;
      }
      if (ours) continue;
      if (w == "NAME" || w == "OP") {
        const size_t v = value_at(words, i);
        if (v != std::string::npos && all_letters(words[v]) && words[v].size() <= kNameMax && !ends_qth(words[v]))
          heard.name = words[v];
      } else if (w == "QTH") {
        const size_t v = value_at(words, i);
        if (v != std::string::npos && !ends_qth(words[v])) heard.qth = qth_from(words, v);
      } else if (w == "RST" || w == "UR") {
        const size_t v = value_at(words, i);
        if (v == std::string::npos) continue;
        const size_t r = w == "UR" && words[v] == "RST" ? value_at(words, v) : v;
        if (r != std::string::npos && !report(words[r]).empty()) heard.rst = report(words[r]);
      } else if (w.find('N') != std::string::npos && !report(w).empty()) {
        heard.rst = report(w);  // cut numbers standing alone: 5NN
      }
    }
  }
};

}  // namespace

Heard heard_in(const std::vector<std::string>& lines, std::string_view my_call, std::string_view his_call) {
  Reader reader{my_call, his_call};
  for (const std::string& line : lines) reader.line(words_of(line));
  return reader.heard;
}
