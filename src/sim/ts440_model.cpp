// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "sim/ts440_model.h"

#include <cstdio>
#include <optional>

#include "ts440/protocol/ts440_protocol.h"

namespace sim {
namespace {

// Channels 00 to 09 hold a frequency on each HF band; the rest are empty.
constexpr std::array<long long, 10> kPresetChannels = {1'838'000,  3'580'000,  7'040'000,  10'142'000, 14'085'000,
                                                       18'102'000, 21'085'000, 24'925'000, 28'085'000, 28'120'000};

using ts440::all_digits;
using ts440::kIdentity;
using ts440::kLongestCommand;

}  // namespace

// Channels beyond the presets keep the 0 that memory_ starts with, which set_channel() treats as
// empty.
Ts440Model::Ts440Model(std::shared_ptr<const PttLine> ptt) : ptt_(std::move(ptt)) {
  for (size_t i = 0; i < kPresetChannels.size(); ++i) memory_[i] = kPresetChannels[i];
}

void Ts440Model::advance(Time now) {
  (void)now;
  // The line is polled, so a change is reported at the next advance; keying and release between
  // two calls go unreported.
  bool keyed = ptt_ && ptt_->keyed;
  if (keyed == ptt_seen_) return;
  ptt_seen_ = keyed;
  if (!transmitting_) changed();  // on TX the report says transmit either way
}

long long Ts440Model::frequency() const {
  switch (function_) {
    case Function::kVfoA: return vfo_a_;
    case Function::kVfoB: return vfo_b_;
    case Function::kMemory: return memory_[channel_];
  }
  return vfo_a_;
}

std::string Ts440Model::info_report() const {
  return ts440::information_report({.frequency = frequency(),
                                    .channel = channel_,
                                    .transmitting = transmitting(),
                                    .mode = mode_,
                                    .function = static_cast<int>(function_)});
}

void Ts440Model::receive(uint8_t byte) {
  if (byte == '\r' || byte == '\n') return;  // a terminal user's line ends
  if (byte != ';') {
    // Excess characters are dropped but remembered in overlong_, so that the ";" brings "?;"
    // instead of running a command cut short. A ";" alone does nothing.
    if (command_.size() < kLongestCommand) command_.push_back(static_cast<char>(byte));
    else overlong_ = true;
    return;
  }
  if (overlong_) reply("?;");
  else if (!command_.empty()) execute(command_);
  command_.clear();
  overlong_ = false;
}

std::optional<uint8_t> Ts440Model::next_output() {
  if (output_.empty()) return std::nullopt;
  uint8_t byte = output_.front();
  output_.pop_front();
  return byte;
}

void Ts440Model::reply(const std::string& text) { output_.insert(output_.end(), text.begin(), text.end()); }

// Call this after the state has been updated, since the report is built from the present values.
// With auto-information off, a successful setting gets no answer.
void Ts440Model::changed() {
  if (auto_info_) reply(info_report());
}

bool Ts440Model::set_frequency(long long& vfo, const std::string& args, char letter) {
  // No argument means a query: 14,085,000 Hz on VFO A is answered with "FA00014085000;".
  if (args.empty()) {
    char text[32];
    std::snprintf(text, sizeof text, "F%c%011lld;", letter, vfo);
    reply(text);
    return true;
  }
  // Exactly eleven digits are required, which also keeps stoll() within range. A refused value
  // leaves the VFO as it was.
  if (args.size() != 11 || !all_digits(args)) return false;
  long long hertz = std::stoll(args);
  if (hertz < kLowest || hertz > kHighest) return false;
  vfo = hertz;
  changed();
  return true;
}

bool Ts440Model::set_channel(const std::string& args) {
  if (args.empty()) {
    reply(ts440::channel_report(channel_));
    return true;
  }
  const std::optional<int> channel = ts440::memory_channel(args);
  if (!channel) return false;
  if (memory_[*channel] == 0) return false;  // an empty channel cannot be recalled
  // Selecting a channel does not change function_, so frequency() follows it only while the memory
  // function is on.
  channel_ = *channel;
  changed();
  return true;
}

void Ts440Model::step(long long delta) {
  // A reference, so in the memory function the step rewrites the stored channel itself. A step
  // past a limit is dropped, yet the report still goes out: UP at 30,000,000 stays there.
  long long& target = function_ == Function::kVfoA ? vfo_a_ : function_ == Function::kVfoB ? vfo_b_ : memory_[channel_];
  long long next = target + delta;
  if (next >= kLowest && next <= kHighest) target = next;
  changed();
}

void Ts440Model::execute(const std::string& command) {
  // The ";" has already been removed by receive(). A single character gives a name that matches no
  // command and ends in "?;".
  std::string name = command.substr(0, 2);
  std::string args = command.size() > 2 ? command.substr(2) : "";
  bool ok = true;
  if (name == "FA") {
    ok = set_frequency(vfo_a_, args, 'A');
  } else if (name == "FB") {
    ok = set_frequency(vfo_b_, args, 'B');
  } else if (name == "MC") {
    ok = set_channel(args);
  } else if (name == "IF" && args.empty()) {
    reply(info_report());
  } else if (name == "ID" && args.empty()) {
    reply(kIdentity);
  } else if (name == "FN" || name == "MD" || name == "AI") {
    if (args.empty()) {
      // Queries answer with the bare number: before any setting, "MD;" gives "MD6;" and "AI;"
      // gives "AI0;".
      int value = name == "FN" ? static_cast<int>(function_) : name == "MD" ? mode_ : auto_info_;
      reply(name + std::to_string(value) + ";");
    } else if (name == "FN" && (args == "0" || args == "1" || args == "2")) {
      // The digit was checked against the three values of Function, so the cast cannot produce
      // another.
      function_ = static_cast<Function>(args[0] - '0');
      changed();
    } else if (name == "MD" && args.size() == 1 && args[0] >= '1' && args[0] <= '6') {
      mode_ = args[0] - '0';
      changed();
    } else if (name == "AI" && (args == "0" || args == "1")) {
      auto_info_ = args == "1";
      changed();  // switching reports on sends the first one at once
    } else {
      ok = false;
    }
  } else if ((name == "UP" || name == "DN") && args.empty()) {
    step(name == "UP" ? kStep : -kStep);
  } else if ((name == "RX" || name == "TX") && args.empty()) {
    // This flag is separate from the PTT line: after RX, transmitting() stays true for as long as
    // the line is keyed.
    transmitting_ = name == "TX";
    changed();
  } else {
    ok = false;
  }
  if (!ok) reply("?;");
}

}  // namespace sim
