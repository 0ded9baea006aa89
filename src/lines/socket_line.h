// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// A serial line reached over the network, as ser2net or socat serve one:
// "tcp:HOST:PORT" carries the raw bytes, "rfc2217:HOST:PORT" speaks Telnet
// with the COM-PORT-OPTION, so that the line settings and modem outputs the
// program sets reach the remote device.
//
// Connecting never blocks the program: the connection is made without
// waiting and completes in the host's one poll; until the first one
// does, the line is opening. A connection that fails or ends puts the line
// down and is tried again after a pause that grows from one second to
// thirty; a new connection gets the settings and modem outputs last set.
// Output already collected waits for it.
//
// A "tcp:" server that opens with Telnet negotiation is spoken Telnet to
// (its commands kept out of the data), and an "rfc2217:" server that never
// takes up the COM-PORT-OPTION gets the data as it is; either says so once
// in remark().
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/lookup.h"
#include "lines/line.h"
#include "lines/telnet_com_port.h"

namespace lines {

class SocketLine : public LineBackend {
 public:
  static constexpr size_t kReadBlock = 2048;
  static constexpr size_t kWriteBuffer = 512;

  // `address` is "HOST:PORT" ("[::1]:PORT" for a literal IPv6 host).
  SocketLine(std::string address, bool rfc2217)
      : LineBackend(Input::kInBlocks), address_(std::move(address)), rfc2217_(rfc2217) {}
  ~SocketLine() override { close(); }

  // Looks the host up and starts connecting; false when the host is
  // unknown or every address of it refuses at once. A name is looked up
  // without holding the program (host/lookup.h): the line is opening
  // until it is found and connected to, or is not.
  bool open(std::string& error) override;
  void close() override;

  void configure(const LineSettings& settings) override;
  void set_modem_outputs(bool dtr, bool rts) override;
  uint8_t modem_inputs() override;

  // Bounded, with what the connection has not taken yet, so that a slow
  // connection holds the transmitter.
  bool can_write() override { return state_ == State::kUp && waiting_.size() + outgoing().size() < kWriteBuffer; }
  void write_byte(uint8_t byte) override;

  bool line_up() const override { return state_ == State::kUp; }
  std::string fault() const override { return state_ == State::kUp ? std::string() : fault_; }
  std::string waiting_for() const override { return opening_ ? address_ : std::string(); }
  std::string remark() const override { return remark_; }
  // Whether the line is down because its host's name could not be looked up.
  bool unresolved() const { return state_ == State::kDown && addresses_.empty(); }

  int poll_fd() const override { return state_ == State::kResolving ? lookup_.fd() : fd_; }
  short poll_events() const override;
  void on_ready(short revents) override;
  host::Clock::time_point deadline() const override;
  void on_deadline(host::Clock::time_point now) override;

 private:
  enum class State { kClosed, kResolving, kConnecting, kUp, kDown };

  bool split_address(std::string& error);
  void start_lookup();
  void looked_up();
  bool start_connect(size_t index);
  void connected();
  void connect_failed(int error);
  void lose_line(const std::string& reason);
  void schedule_retry();
  void read_block();
  static bool opens_telnet(const uint8_t* block, size_t n);
  void speak_telnet();
  void check_telnet();
  void pass_on_waiting();
  void flush_output();
  std::string named(const std::string& reason) const { return address_ + ": " + reason; }
  const std::string& outgoing() const { return telnet_on_ ? telnet_.to_network() : out_; }

  std::string address_;
  bool rfc2217_;
  std::string host_;
  std::string port_;
  host::HostLookup lookup_;
  std::vector<host::SocketAddress> addresses_;
  size_t trying_ = 0;  // the address being connected to

  State state_ = State::kClosed;
  bool opening_ = false;  // from open() to the first connection made or failed
  int fd_ = -1;
  std::string fault_;
  std::string remark_;
  host::Clock::time_point connect_deadline_ = host::Clock::time_point::max();
  host::Clock::time_point retry_at_ = host::Clock::time_point::max();
  host::Clock::time_point up_since_{};
  host::Clock::duration pause_{};
  // Until the Telnet server has taken the speed, data waits; this long at most.
  host::Clock::time_point negotiation_deadline_ = host::Clock::time_point::max();

  TelnetComPort telnet_;
  // What the program last set, given to every new connection's server.
  AskedSettings asked_;
  bool telnet_on_ = false;  // this connection speaks Telnet
  bool first_block_ = false;  // nothing received yet on this connection

  uint8_t in_[kReadBlock];  // the block handed over last
  std::string waiting_;  // data from the UART not yet handed to the connection
  std::string out_;  // bytes for the network, as they go
};

}  // namespace lines
