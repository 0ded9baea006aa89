// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The TS-440 transceiver behind its computer interface: what its commands
// do to the simulated state (ts440/protocol interprets them) and, with
// auto-information on, an information report after every change of state.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "sim/device.h"
#include "sim/ptt_line.h"
#include "ts440/protocol/ts440_protocol.h"

namespace sim {

class Ts440Model : public Device, private ts440::Transceiver {
 public:
  enum class Function { kVfoA = 0, kVfoB = 1, kMemory = 2 };

  // `ptt`, where given, is the line from a data controller: while it is
  // keyed the transceiver transmits.
  explicit Ts440Model(std::shared_ptr<const PttLine> ptt = nullptr);

  void advance(Time now) override;
  void receive(uint8_t byte) override;
  std::optional<uint8_t> next_output() override;
  long default_baud() const override { return 4800; }

  // The 38-character information report for the present state.
  std::string info_report() const;

  long long frequency() const;  // of the present function, in hertz
  long long vfo_a() const { return vfo_a_; }
  long long vfo_b() const { return vfo_b_; }
  int channel() const { return channel_; }
  int mode() const { return mode_; }
  Function function() const { return function_; }
  // On TX, or keyed through the PTT line.
  bool transmitting() const { return transmitting_ || (ptt_ && ptt_->keyed); }

  static constexpr int kChannels = 100;
  static constexpr long long kLowest = 30'000;  // hertz
  static constexpr long long kHighest = 30'000'000;  // hertz

 private:
  // What the commands do.
  ts440::Status read(ts440::Information& state) override;
  ts440::Status frequency(ts440::Vfo vfo, long long& hertz) override;
  ts440::Status set_frequency(ts440::Vfo vfo, long long hertz) override;
  ts440::Status set_function(int function) override;
  ts440::Status set_channel(int channel) override;
  ts440::Status set_mode(int mode) override;
  ts440::Status step(long long hertz) override;
  ts440::Status set_transmit(bool on) override;
  bool auto_information() const override { return auto_info_; }
  void set_auto_information(bool on) override { auto_info_ = on; }

  ts440::Information information() const;
  void changed();
  void reply(const std::string& text);

  long long vfo_a_ = 14'085'000;
  long long vfo_b_ = 7'040'000;
  std::array<long long, kChannels> memory_{};  // 0: an empty channel
  int channel_ = 0;
  int mode_ = 6;  // 1 LSB, 2 USB, 3 CW, 4 FM, 5 AM, 6 FSK
  Function function_ = Function::kVfoA;
  bool transmitting_ = false;
  bool auto_info_ = false;
  std::shared_ptr<const PttLine> ptt_;
  bool ptt_seen_ = false;  // the PTT line's state at the last advance

  ts440::CommandReader commands_;
  std::deque<uint8_t> output_;
};

}  // namespace sim
