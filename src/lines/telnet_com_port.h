// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The client side of a Telnet connection with the COM-PORT-OPTION of RFC
// 2217, as ser2net's telnet(rfc2217) accepter serves a serial port: the
// line settings and modem outputs go to the server as subnegotiations, its
// modem-state notifications come back, IAC is doubled in data both ways,
// and no negotiation ever reaches the data. Pure bytes in and bytes out:
// the connection itself belongs to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lines/line.h"

namespace lines {

class TelnetComPort {
 public:
  // Telnet commands and the options this client speaks.
  enum : uint8_t {
    kSe = 240,
    kSb = 250,
    kWill = 251,
    kWont = 252,
    kDo = 253,
    kDont = 254,
    kIac = 255,
    kBinary = 0,
    kSuppressGoAhead = 3,
    kComPort = 44,
  };
  // COM-PORT-OPTION commands, client to server; the server answers with
  // the same code plus 100.
  enum : uint8_t {
    kSetBaudRate = 1,
    kSetDataSize = 2,
    kSetParity = 3,
    kSetStopSize = 4,
    kSetControl = 5,
    kNotifyModemState = 7,
    kServerOffset = 100,
  };

  // A new connection: the client's offers go out first.
  void start();
  // A new connection to a server that asked for Telnet unbidden: nothing is
  // offered, its negotiation is answered, and data goes at once.
  void start_plain();

  // Takes `n` bytes from the network; the data among them is written to
  // `data` (room for `n` bytes), and the number of data bytes returned.
  // Answers to the server's negotiation are queued for the network.
  size_t receive(const uint8_t* bytes, size_t n, uint8_t* data);

  // Data for the device, queued for the network with IAC doubled.
  void send_data(uint8_t byte);

  // The settings and modem outputs the program wants: sent as soon as the
  // server has agreed to the COM-PORT-OPTION, and again on every change.
  void set_line(const LineSettings& settings);
  void set_modem_outputs(bool dtr, bool rts);

  // Whether data may go now: the server has taken the speed (so that the
  // first bytes leave the device at the speed set), or refused the option.
  bool ready() const { return refused_ || (local_[kComPortSlot] == State::kYes && speed_confirmed_); }
  // The server never answered: data goes anyway.
  void stop_waiting() { refused_ = true; }
  // Whether the server has taken the speed set.
  bool speed_confirmed() const { return speed_confirmed_; }

  // MSR bits 4 to 7 as the server last reported them; a server that has
  // reported nothing reads as a device that is present and ready.
  uint8_t modem_inputs() const { return modem_inputs_; }

  // Bytes waiting to go to the network; the caller takes them from the front.
  std::string& to_network() { return out_; }
  const std::string& to_network() const { return out_; }

 private:
  enum class State : uint8_t { kNo, kWantYes, kYes };
  enum class Parse : uint8_t { kData, kIac, kOption, kSub, kSubIac };
  // The options tracked, as slots in the state tables.
  enum : int { kBinarySlot, kSgaSlot, kComPortSlot, kSlots };
  static int slot_of(uint8_t option);

  void command(uint8_t verb, uint8_t option);
  void negotiate(uint8_t verb, uint8_t option);
  void subnegotiation();
  void send_settings();
  void send_sub(uint8_t command, const uint8_t* value, size_t length);
  bool com_port_on() const { return local_[kComPortSlot] == State::kYes; }

  std::string out_;
  Parse parse_ = Parse::kData;
  uint8_t verb_ = 0;
  static constexpr size_t kSubMax = 16;  // longer subnegotiations are cut: none this client reads is
  uint8_t sub_[kSubMax] = {};
  size_t sub_len_ = 0;

  State local_[kSlots] = {};  // options the client performs (WILL)
  State remote_[kSlots] = {};  // options the server performs (DO)
  bool refused_ = false;
  bool speed_confirmed_ = false;

  bool have_settings_ = false;
  LineSettings settings_{};
  bool have_outputs_ = false;
  bool dtr_ = false, rts_ = false;
  // What the server has been sent on this connection.
  bool sent_settings_ = false;
  LineSettings sent_{};
  bool sent_outputs_ = false;
  bool sent_dtr_ = false, sent_rts_ = false;

  uint8_t modem_inputs_ = kModemCts | kModemDsr | kModemDcd;
};

}  // namespace lines
