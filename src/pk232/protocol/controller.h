// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The PK-232's command language, written once for every line that speaks
// it: the simulated PK-232 (sim/) and the lines that put fldigi and a packet
// TNC where the PK-232 stands (modem/). The computer's bytes come in one at
// a time: 0x03 brings the controller to command mode and its "cmd:" prompt;
// a command is a line ended by CR; other bytes are text to transmit, or a
// packet link's lines. The controller answers as the PK-232 does and hands
// what goes on the air to its Modem (modem.h). Everything it sends is
// printable ASCII, CR, LF and BEL. Plain code with no I/O of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pk232/protocol/modem.h"

namespace pk232 {

// Time since the line was made: virtual for the simulation, the clock's
// for a real modem.
using Time = std::chrono::microseconds;

inline constexpr uint8_t kCommandChar = 0x03;
inline constexpr uint8_t kReceiveChar = 0x04;

class Controller final : public ModemEvents {
 public:
  explicit Controller(Modem& modem) : modem_(modem) {}
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // The controller's sign-on text, then its prompt.
  void sign_on(std::string_view banner);

  // A byte from the computer at `now`.
  void receive(uint8_t byte, Time now);
  // The next byte for the computer, if one waits.
  std::optional<uint8_t> next_output();
  size_t output_waiting() const override { return output_.size(); }

  // Text heard on the air waits while the computer is giving commands, so
  // that it never runs into their answers: until this time after the last
  // byte in command mode.
  static constexpr Time kCommandSettle = std::chrono::seconds(1);
  bool holds_received(Time now) const { return command_mode_ && now < command_quiet_at_; }
  Time quiet_until() const { return command_quiet_at_; }

  bool command_mode() const { return command_mode_; }
  Opmode opmode() const { return opmode_; }
  const Settings& settings() const { return settings_; }
  Link link() const { return link_; }
  bool text_opmode() const { return opmode_ != Opmode::kPacket; }

  // The words a modem asked to be told, oldest first, taken once.
  std::vector<std::string> take_told();

  static constexpr size_t kLongestCommand = 128;
  // Lines typed while a packet link comes up, kept for it.
  static constexpr size_t kMostWaitingLines = 64;

  // ModemEvents.
  void received(std::string_view text) override;
  void sent(char c) override;
  void connected() override;
  void disconnected(std::string_view why) override;
  void tell(std::string_view words) override;

 private:
  void emit(std::string_view text);
  void emit_char(char c);  // a CR goes out as CR LF
  void prompt() { emit("cmd:"); }

  void command_byte(uint8_t byte);
  void converse_byte(uint8_t byte);
  void execute(const std::string& line);
  // Runs one command; false when it leaves command mode.
  bool run(const std::string& word, const std::string& args);
  bool set_switch(const std::string& name, bool& value, const std::string& args);
  bool set_number(const std::string& name, int& value, const std::string& args, int low, int high);
  bool set_daytime(const std::string& args);
  void change_opmode(Opmode mode);
  bool key_amtor();
  void local_disconnect();

  Modem& modem_;
  std::deque<uint8_t> output_;
  std::vector<std::string> told_;

  bool command_mode_ = true;
  Time command_quiet_at_{0};
  std::string command_line_;
  bool echo_ = true;
  bool eas_ = false;
  Settings settings_;
  std::string daytime_ = "0000000000";
  Opmode opmode_ = Opmode::kBaudot;

  Link link_ = Link::kNone;
  std::string link_call_;
  std::string packet_line_;
  std::vector<std::string> packet_waiting_;  // typed before the link was up
};

}  // namespace pk232
