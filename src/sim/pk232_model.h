// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The PK-232 data controller: its command language (pk232/protocol) over a
// simulated band, on which a made-up station calls CQ and answers the
// operator (QsoScript): transmission at the speed of the mode, return to
// receive on 0x04, a packet station that answers a connection.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "pk232/protocol/controller.h"
#include "pk232/protocol/modem.h"
#include "sim/charsets.h"
#include "sim/device.h"
#include "sim/ptt_line.h"
#include "sim/qso_script.h"
#include "sim/rng.h"

namespace sim {

class Pk232Model : public Device, private pk232::Modem {
 public:
  struct Options {
    uint64_t seed = 1;
    double speed = 1.0;  // divides every time on the air and on the band
    std::shared_ptr<PttLine> ptt;  // keyed while transmitting, where given
  };
  using Opmode = pk232::Opmode;
  using Link = pk232::Link;

  explicit Pk232Model(const Options& options);
  ~Pk232Model() override;
  Pk232Model(const Pk232Model&) = delete;
  Pk232Model& operator=(const Pk232Model&) = delete;

  void advance(Time now) override;
  Time deadline() const override;
  void receive(uint8_t byte) override;
  std::optional<uint8_t> next_output() override { return controller_.next_output(); }
  long default_baud() const override { return 1200; }

  // How long one character takes on the air in `mode`.
  Time air_char_time(TextMode mode) const;

  static constexpr size_t kLongestCommand = pk232::Controller::kLongestCommand;
  // How long the controller, back at its prompt, waits for the computer's
  // next command before it shows what it hears again.
  static constexpr Time kCommandSettle = pk232::Controller::kCommandSettle;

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

  // pk232::Modem: the simulated band.
  void set_opmode(Opmode mode) override;
  void apply(const pk232::Settings& settings) override { settings_ = settings; }
  void key(Opmode mode) override;
  bool keyed() const override { return keyed_; }
  std::optional<char> transmit(char c) override;
  void end_transmission() override { tx_buffer_.push_back(pk232::kReceiveChar); }
  void unkey() override;
  bool link_arq(const std::string& selcal) override;
  void connect(const std::string& call) override;
  void send_line(const std::string& line) override;
  void disconnect() override { packet_events_.clear(); }

  TextMode receive_mode() const;
  bool hears(TextMode mode) const;

  Time transmit_deadline() const;
  // When the band's next character is due on the screen: held while the
  // controller is busy with commands.
  Time band_deadline() const;
  void transmit_next();
  void band_next();
  void packet_event();
  void packet_connected();

  Options options_;
  Time now_{0};
  pk232::Controller controller_{*this};
  pk232::Settings settings_;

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

  // Packet: the station at the other end of a link.
  std::string link_call_;
  std::deque<PacketEvent> packet_events_;
  Rng packet_rng_;
};

}  // namespace sim
