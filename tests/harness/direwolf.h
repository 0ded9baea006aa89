// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Packet on one machine with no radio and no sound card: two Dire Wolf
// whose audio is joined by PulseAudio null sinks, one one-way sink each
// direction, on a PulseAudio server of the test's own. The near one is the
// TNC VESKA talks to; the far one is the other station, driven by the test
// through its own AGW port as a packet program would.
//
// Dire Wolf's AGW and KISS ports are fixed in its configuration, so the
// test first takes a network of its own (enter_own_network): every test
// process then has ports 8000 and 8010 to itself, and nothing else on the
// machine sees them.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agw/frame.h"
#include "harness/terminal.h"

namespace harness {

// True when direwolf and pulseaudio are installed.
bool have_direwolf();

// Moves this process (and every program it starts from now on) into a
// network namespace of its own with the loopback interface up. Call it
// before any thread is started; false (with the reason) when the system
// does not allow it.
bool enter_own_network(std::string& why);

// A program the test started, its output in a file; killed at the end.
class Spawned {
 public:
  Spawned() = default;
  ~Spawned() { stop(); }
  Spawned(const Spawned&) = delete;
  Spawned& operator=(const Spawned&) = delete;
  bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log);
  void stop();
  bool running();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// A client of a Dire Wolf's AGW port: the test's side of the far station.
class AgwClient {
 public:
  // Connects to 127.0.0.1:`port`; false if it cannot.
  bool open(int port);
  ~AgwClient() { close(); }
  void close();
  void send(const agw::Frame& frame);
  // The next frame of `kind` (others are passed over), or one of kind 0
  // after `timeout`.
  agw::Frame wait_for(char kind, Duration timeout = 30000ms);
  // The next frame of `kind` already come, without waiting.
  std::optional<agw::Frame> take(char kind);

 private:
  std::optional<agw::Frame> found(char kind);
  bool read(Duration wait);
  int fd_ = -1;
  agw::Reader reader_;
  std::vector<agw::Frame> frames_;
};

class DireWolfPair {
 public:
  static constexpr int kNearPort = 8000;  // VESKA's TNC
  static constexpr int kFarPort = 8010;  // the other station's
  static constexpr const char* kNearCall = "N0AAA";
  static constexpr const char* kFarCall = "N0BBB";

  // Starts PulseAudio and both Dire Wolf at once and waits for their AGW
  // ports, then asks the far one to register kFarCall; false, with what
  // went wrong in `why`, if one did not come up. VESKA may be started on
  // the near one now.
  bool start(std::string& why);
  // Waits until kFarCall is registered and a frame has gone through the
  // air each way; false, with the reason, if not. Before a link is asked
  // for: what the pair sends in its first two seconds or so is not heard,
  // and the link would wait for Dire Wolf's retry.
  bool wait_for_air(std::string& why);
  // Stops the near Dire Wolf (the TNC going away) or starts it again.
  void stop_near() { near_.stop(); }
  bool start_near(std::string& why);
  std::string near_address() const { return "127.0.0.1:" + std::to_string(kNearPort); }
  // The far station, its call sign registered; opened by start().
  AgwClient& far() { return far_client_; }
  const TempDir& dir() const { return dir_; }

 private:
  bool launch(Spawned& process, const std::string& name, int port, std::string& why);
  bool listening(Spawned& process, const std::string& name, int port, std::string& why);
  std::vector<std::string> audio_env() const;

  TempDir dir_;
  Spawned pulse_;
  Spawned near_;
  Spawned far_;
  AgwClient far_client_;
  AgwClient near_client_;  // the test's own, until the air is known to carry
};

// PACKET from F2's menu (VHF), then F10 and `call` at its question; false,
// with the step and the screen in `why`, where a prompt did not come.
bool ask_for_packet_link(Terminal& t, const std::string& call, std::string& why);

}  // namespace harness
