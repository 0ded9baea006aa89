// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The PK-232 data controller: its command mode with the "cmd:" prompt, the
// commands VESKA sends, transmission at the speed of the mode with echo,
// return to receive on 0x04, a packet connection, and a simulated band on
// which a made-up station calls CQ and answers the operator (QsoScript).
// Everything it sends is printable ASCII, CR, LF and BEL.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "sim/charsets.h"
#include "sim/device.h"
#include "sim/ptt_line.h"
#include "sim/qso_script.h"
#include "sim/rng.h"

namespace sim {

class Pk232Model : public Device {
 public:
  struct Options {
    uint64_t seed = 1;
    double speed = 1.0;  // divides every time on the air and on the band
    std::shared_ptr<PttLine> ptt;  // keyed while transmitting, where given
  };
  enum class Opmode { kBaudot, kAscii, kMorse, kAmtor, kAlist, kPacket };
  enum class Link { kNone, kConnecting, kConnected };

  explicit Pk232Model(const Options& options);
  ~Pk232Model() override;
  Pk232Model(const Pk232Model&) = delete;
  Pk232Model& operator=(const Pk232Model&) = delete;

  void advance(Time now) override;
  Time deadline() const override;
  void receive(uint8_t byte) override;
  std::optional<uint8_t> next_output() override;
  long default_baud() const override { return 1200; }

  Opmode opmode() const { return opmode_; }
  bool command_mode() const { return command_mode_; }
  bool transmitting() const { return keyed_; }
  Link link() const { return link_; }
  const QsoScript& band() const { return script_; }
  // How long one character takes on the air in `mode`.
  Time air_char_time(TextMode mode) const;

  static constexpr size_t kLongestCommand = 128;
  // How long the controller, back at its prompt, waits for the computer's
  // next command before it shows what it hears again.
  static constexpr Time kCommandSettle = std::chrono::seconds(1);

 private:
  struct BandText {
    TextMode mode;
    std::vector<uint8_t> symbols;  // Baudot codes, or characters
    size_t next = 0;
  };
  struct PacketEvent {
    Time at;
    std::string text;
    bool disconnect = false;
  };

  void emit(const std::string& text);
  void emit_char(char c);  // a CR goes out as CR LF
  void prompt() { emit("cmd:"); }

  void command_byte(uint8_t byte);
  void converse_byte(uint8_t byte);
  void execute(const std::string& line);
  // Runs one command; false when it leaves command mode.
  bool run(const std::string& word, const std::string& args);
  bool set_switch(const std::string& name, bool& value, const std::string& args);
  bool set_number(const std::string& name, int& value, const std::string& args, int low, int high);

  void key(TextMode mode);
  void unkey();
  void change_opmode(Opmode mode);
  bool text_opmode() const { return opmode_ != Opmode::kPacket; }
  TextMode receive_mode() const;
  bool hears(TextMode mode) const;

  Time transmit_deadline() const;
  // When the band's next character is due on the screen: held while the
  // controller is busy with commands.
  Time band_deadline() const;
  void transmit_next();
  void band_next();
  void packet_line_sent(const std::string& line);
  void packet_connected();
  void disconnect(bool prompt_after);

  Options options_;
  Time now_{0};
  std::deque<uint8_t> output_;

  // Command mode.
  bool command_mode_ = true;
  Time command_quiet_at_{0};  // no band text before this in command mode
  std::string command_line_;
  bool echo_ = true;
  bool usos_ = false;
  bool eas_ = false;
  bool rxrev_ = false;
  bool vhf_ = false;
  int rbaud_ = 45;
  int hbaud_ = 300;
  std::string daytime_ = "0000000000";
  Opmode opmode_ = Opmode::kBaudot;

  // The transmitter.
  bool keyed_ = false;
  TextMode tx_mode_ = TextMode::kBaudot;
  std::deque<uint8_t> tx_buffer_;
  Time tx_ready_{0};
  std::string over_;  // what this transmission put on the air

  // The band.
  QsoScript script_;
  std::deque<BandText> band_;
  Time band_next_ = kNever;
  bool band_started_ = false;  // the station calls once a text mode is set
  baudot::Decoder decoder_;

  // Packet.
  Link link_ = Link::kNone;
  std::string link_call_;
  std::string packet_line_;
  std::vector<std::string> packet_waiting_;  // typed before the link was up
  std::deque<PacketEvent> packet_events_;
  Rng packet_rng_;
};

}  // namespace sim
