// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// fldigi as a test partner, with no sound card and no screen: a private
// PulseAudio server whose null sinks are the air between two fldigi (one
// one-way sink each direction), an Xvfb of the test's own, and each fldigi
// with a configuration of its own that keeps the first-run wizard away.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "harness/hamlib.h"
#include "harness/terminal.h"

namespace harness {

// True when fldigi, pulseaudio and Xvfb are installed.
bool have_fldigi_programs();

// The air: PulseAudio with the null sinks "a2b" and "b2a", and an X server
// for fldigi's windows.
class Air {
 public:
  Air();
  ~Air();
  Air(const Air&) = delete;
  Air& operator=(const Air&) = delete;
  // False (with the reason in error()) when either did not come up.
  bool up() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& pulse_server() const { return pulse_server_; }
  const std::string& display() const { return display_; }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  ChildProcess pulse_;
  ChildProcess xvfb_;
  std::string pulse_server_;
  std::string display_;
  std::string error_;
};

// An XML-RPC answer as a test reads it: the value's text (base64 decoded),
// or the fault's.
struct XmlRpcAnswer {
  bool ok = false;  // an answer came, not a fault
  std::string text;
};

// One fldigi on the air, transmitting into `sink` and listening to
// `source` ("b2a.monitor"), its XML-RPC server on a port it chooses itself
// (the same again after a restart). Its macros 46 and 47 set RTTY for
// BAUDOT and ASCII, as the README tells an operator to.
class Fldigi {
 public:
  Fldigi(const Air& air, std::string call, std::string sink, std::string source);
  ~Fldigi();
  Fldigi(const Fldigi&) = delete;
  Fldigi& operator=(const Fldigi&) = delete;

  // Starts it; start() then waits for it. Two fldigi launched one after
  // the other come up together.
  void launch();
  // Starts it unless launched, and waits until XML-RPC answers; false if
  // it never did.
  bool start();
  void stop();
  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // One call, strings as strings, "i:N" as an integer, "b:1" as a truth
  // value.
  XmlRpcAnswer call(const std::string& method, const std::vector<std::string>& params = {});
  // Everything it decodes until `text` is among it, up to `timeout`.
  bool wait_received(const std::string& text, Duration timeout);
  const std::string& received() const { return received_; }
  // Sends `text` and returns to receive after it.
  void transmit(const std::string& text);
  // Waits until its modem's name and first status field start as given.
  bool wait_modem(const std::string& name, const std::string& status, Duration timeout = 10000ms);
  bool transmitting();

 private:
  bool answers(int port);
  bool spawn();
  const Air& air_;
  std::string call_, sink_, source_;
  std::string dir_;
  ChildProcess process_;
  int port_ = 0;
  std::string received_;
};

}  // namespace harness
