// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "sim/ts440_model.h"

#include <optional>

#include "ts440/protocol/ts440_protocol.h"

namespace sim {
namespace {

// Channels 00 to 09 hold a frequency on each HF band; the rest are empty.
constexpr std::array<long long, 10> kPresetChannels = {1'838'000,  3'580'000,  7'040'000,  10'142'000, 14'085'000,
                                                       18'102'000, 21'085'000, 24'925'000, 28'085'000, 28'120'000};

using ts440::Status;

}  // namespace

Ts440Model::Ts440Model(std::shared_ptr<const PttLine> ptt) : ptt_(std::move(ptt)) {
  // Channels from 10 up keep the 0 that marks them empty, so set_channel refuses them.
  for (size_t i = 0; i < kPresetChannels.size(); ++i) memory_[i] = kPresetChannels[i];
}

// Compares the PTT line with its state at the previous call, so one change of the line gives at
// most one report. A line keyed and released between two calls goes unnoticed.
void Ts440Model::advance(Time now) {
  (void)now;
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

ts440::Information Ts440Model::information() const {
  return {.frequency = frequency(),
          .channel = channel_,
          .transmitting = transmitting(),
          .mode = mode_,
          .function = static_cast<int>(function_)};
}

std::string Ts440Model::info_report() const { return ts440::information_report(information()); }

// Bytes gather in commands_ until one completes a command. interpret() then carries it out through
// the Transceiver overrides below, which queue nothing themselves. The answer goes out first and
// the auto-information report, if due, after it.
void Ts440Model::receive(uint8_t byte) {
  const std::optional<ts440::Command> command = commands_.take(byte);
  if (!command) return;
  const ts440::Answer answer = ts440::interpret(*command, *this);
  reply(answer.text);
  if (answer.changed) changed();
}

std::optional<uint8_t> Ts440Model::next_output() {
  if (output_.empty()) return std::nullopt;
  uint8_t byte = output_.front();
  output_.pop_front();
  return byte;
}

void Ts440Model::reply(const std::string& text) { output_.insert(output_.end(), text.begin(), text.end()); }

void Ts440Model::changed() {
  if (auto_info_) reply(info_report());
}

Status Ts440Model::read(ts440::Information& state) {
  state = information();
  return Status::kDone;
}

Status Ts440Model::frequency(ts440::Vfo vfo, long long& hertz) {
  hertz = vfo == ts440::Vfo::kA ? vfo_a_ : vfo_b_;
  return Status::kDone;
}

// Both limits are allowed: 30'000 is accepted, 29'999 is refused and leaves the VFO as it was.
Status Ts440Model::set_frequency(ts440::Vfo vfo, long long hertz) {
  if (hertz < kLowest || hertz > kHighest) return Status::kCannot;
  (vfo == ts440::Vfo::kA ? vfo_a_ : vfo_b_) = hertz;
  return Status::kDone;
}

Status Ts440Model::set_function(int function) {
  function_ = static_cast<Function>(function);
  return Status::kDone;
}

// The number indexes memory_ directly, so it must be 0 to 99. Since a refusal keeps the old
// channel and channel 0 is preset, channel_ never points at an empty one.
Status Ts440Model::set_channel(int channel) {
  if (memory_[channel] == 0) return Status::kCannot;  // an empty channel cannot be recalled
  channel_ = channel;
  return Status::kDone;
}

Status Ts440Model::set_mode(int mode) {
  mode_ = mode;
  return Status::kDone;
}

// At the edge of the range a step changes nothing, and reports all the
// same.
Status Ts440Model::step(long long hertz) {
  // A reference, so in memory function the step rewrites the channel's stored frequency, which
  // stays changed after another channel is chosen. From 29'999'990, a step of 20 would give
  // 30'000'010 and is dropped whole, not cut to the limit.
  long long& target = function_ == Function::kVfoA ? vfo_a_ : function_ == Function::kVfoB ? vfo_b_ : memory_[channel_];
  const long long next = target + hertz;
  if (next >= kLowest && next <= kHighest) target = next;
  return Status::kDone;
}

// Sets only the transceiver's own flag: after switching off, transmitting() remains true while the
// PTT line is keyed.
Status Ts440Model::set_transmit(bool on) {
  transmitting_ = on;
  return Status::kDone;
}

}  // namespace sim
