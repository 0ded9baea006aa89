// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The made-up station on the simulated band: it calls CQ now and then,
// answers the operator who calls it (or who calls CQ), exchanges report,
// name and QTH, and signs off. It knows only what went out on the air.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/device.h"
#include "sim/rng.h"

namespace sim {

struct BandStationId {
  std::string call;
  std::string name;
  std::string qth;
  std::string rst;
};

// The operator's name, call and QTH as read from a transmission.
struct HeardOperator {
  std::string call;
  std::string name;
  std::string qth;
};

// Reads the operator's call sign (the first call after "DE" that is not
// `station_call`) and, where given, name and QTH from an over: "+NAME+ IN
// QTH" as the CALL message sends them, or "NAME [IS] X" and "QTH [IS] X".
HeardOperator read_operator(const std::string& over, const std::string& station_call);

class QsoScript {
 public:
  enum class State { kCalling, kCalledOperator, kInContact };

  // `speed` divides every delay (tests and demos may hurry the band).
  explicit QsoScript(uint64_t seed, double speed = 1.0);

  // The station comes on the air: its first CQ follows a few seconds after
  // `now`. Until then it is silent.
  void start(Time now);
  // When the station next acts by itself.
  Time deadline() const { return next_; }
  // Runs the timers up to `now`. The station keeps off a busy frequency:
  // while `band_busy` it waits a little longer.
  void advance(Time now, bool band_busy);
  // The operator's transmission has ended; `over` is what went out.
  void operator_over(const std::string& over, Time now);

  // Texts the station has started to send, oldest first; taking clears them.
  std::vector<std::string> take_transmissions();

  // The station's texts.
  std::string cq_text() const;
  std::string answer_text() const;
  std::string call_back_text() const;
  std::string sign_off_text() const;

 private:
  enum class Pending { kNothing, kCq, kAnswer, kCallBack, kSignOff, kGiveUp };

  Time after(double seconds) const;
  void schedule(Pending what, Time at);
  void new_station();
  void act(Time now);
  bool names_station(const std::string& over) const;

  Rng rng_;
  double speed_;
  BandStationId station_;
  HeardOperator heard_;
  State state_ = State::kCalling;
  Pending pending_ = Pending::kCq;
  Time now_{0};
  Time next_ = kNever;
  double first_cq_ = 0;  // seconds from start() to the first CQ
  std::vector<std::string> outbox_;
};

}  // namespace sim
