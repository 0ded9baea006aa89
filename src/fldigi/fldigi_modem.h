// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// fldigi as the modem behind the PK-232's language, through its XML-RPC
// server (by default 127.0.0.1:7362). The controller's modes become
// fldigi's: BAUDOT and ASCII its RTTY at 45.45 baud, 5 bits and 110 baud,
// 7 bits (two macros of fldigi's holding <MODEM:RTTY:170:45.45:5> and
// <MODEM:RTTY:170:110:7>, run with main.run_macro: XML-RPC sets no RTTY
// speed), MORSE its CW, AMTOR and ALIST its SITOR-B. Transmitted text goes
// to fldigi's transmit text and keys it; what it decodes comes back.
// fldigi answers no push: it is asked on the poll loop, a small call every
// few tens of milliseconds, and nothing here waits for it.
#pragma once

#include <optional>
#include <string>

#include "fldigi/connection.h"
#include "host/events.h"
#include "pk232/protocol/modem.h"

namespace fldigi {

struct Options {
  std::string host = "127.0.0.1";
  std::string port = "7362";
  // fldigi's macros (numbered as main.run_macro takes them, 0 the first)
  // that set its RTTY for BAUDOT and ASCII.
  int baudot_macro = 46;
  int ascii_macro = 47;
};

// "HOST[:PORT]" into `options`; false with the reason.
bool parse_address(const std::string& text, Options& options, std::string& error);

class FldigiModem final : public pk232::Modem, private host::EventSource {
 public:
  FldigiModem(Options options, pk232::ModemEvents& events);
  ~FldigiModem() override;
  FldigiModem(const FldigiModem&) = delete;
  FldigiModem& operator=(const FldigiModem&) = delete;

  // pk232::Modem.
  void set_opmode(pk232::Opmode mode) override;
  void apply(const pk232::Settings& settings) override;
  void key(pk232::Opmode mode) override;
  bool keyed() const override { return keyed_; }
  std::optional<char> transmit(char c) override;
  void end_transmission() override;
  void unkey() override;
  bool link_arq(const std::string& selcal) override;
  void connect(const std::string& call) override;
  void send_line(const std::string& line) override { (void)line; }
  void disconnect() override {}
  bool open(std::string& error) override;
  bool up() const override { return phase_ == Phase::kUp; }
  std::string fault() const override { return fault_; }
  std::string waiting_for() const override;

  // What fldigi's receive text and echo keep at most between two reads.
  static constexpr size_t kMostPending = size_t{64} * 1024;

 private:
  enum class Phase { kOpening, kUp, kDown };

  // host::EventSource.
  int poll_fd() const override { return connection_.fd(); }
  short poll_events() const override { return connection_.events(); }
  void on_ready(short revents) override;
  Clock::time_point deadline() const override;
  void on_deadline(Clock::time_point now) override;

  void call(const char* method, const std::vector<Value>& params = {}, Connection::Done done = {});
  void flush_text();
  void start_connection();
  void came_up();
  void lost(const std::string& why);
  void ask_fldigi(Clock::time_point now);
  void take_received(const Answer& answer);
  void take_sent(const Answer& answer);
  void take_trx_state(const Answer& answer, Clock::time_point asked);
  void select_modem(pk232::Opmode mode);
  void check_rtty(int macro, const char* expected);
  // A method's answer of the wrong type: told once, then taken as none.
  bool expect(const Answer& answer, Value::Type type, const char* method);

  Options options_;
  pk232::ModemEvents& events_;
  Connection connection_;
  bool registered_ = false;
  Phase phase_ = Phase::kOpening;
  std::string fault_;
  bool ever_up_ = false;
  Clock::time_point retry_at_ = Clock::time_point::max();
  Clock::time_point next_receive_poll_{};
  Clock::time_point next_transmit_poll_{};
  bool told_wrong_type_ = false;

  // What fldigi was last asked to be, to ask again after a reconnection.
  std::optional<pk232::Opmode> opmode_;
  std::string fldigi_modem_;  // "RTTY 45", "CW", "SITORB": what fldigi was set to
  pk232::Settings settings_;
  bool reverse_sent_ = false;

  // The transmitter.
  bool keyed_ = false;
  bool ending_ = false;  // ^r given: back to receive once the text is out
  bool seen_transmitting_ = false;
  Clock::time_point end_asked_{};
  std::string pending_text_;  // typed, not yet handed to fldigi
};

}  // namespace fldigi
