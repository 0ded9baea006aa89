// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The rig's own thread behind a hamlib: line. Hamlib calls block (a serial
// rig answers in tens or hundreds of milliseconds, an absent one only after
// its time-out), so they all run on a worker thread that owns the rig,
// opening and closing it included. The program's thread only hands the
// worker whole TS-440 commands through a queue and takes the answers it
// leaves; an eventfd, the line's poll descriptor, wakes the program's
// thread when there are answers. Nothing else is shared: the UART model and
// the program stay on their one thread.
//
// The worker is the transceiver that ts440/protocol's interpreter asks: each
// command becomes Hamlib calls, and the rig's state comes back as TS-440
// information reports, polled once a second (another program may tune the
// rig) and sent on a change while auto-information is on. What the rig
// reports is taken only within the ranges of its types and of the TS-440's
// report; a rig that answers nothing usable (errors, values out of range,
// lines that are no answer) for longer than its time-out is a lost one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "hamlib/hamlib_api.h"
#include "lines/line.h"
#include "ts440/protocol/ts440_protocol.h"

namespace hamlib {

// The rig and everything the worker thread does with it. The program's
// thread and the worker share it; whichever lets go last ends it, so that a
// worker still waiting on a hung rig when the line closes finishes on its
// own without holding up the program's exit.
class RigWorker : private ts440::Transceiver {
 public:
  // A program that writes faster than the rig works finds the line busy.
  static constexpr size_t kMaxQueuedCommands = 128;

  // `where` names the rig's device or its model for a fault, `describe`
  // the line, make and model for an open that fails at start-up.
  RigWorker(const HamlibApi& api, RIG* rig, std::string where, std::string describe, int wake_fd);
  // The rig was closed by the worker; cleaning up does no I/O.
  ~RigWorker() override;
  RigWorker(const RigWorker&) = delete;
  RigWorker& operator=(const RigWorker&) = delete;

  // The worker thread's body: opens the rig, carries out the commands and
  // polls the rig until stop().
  void run();

  // The program's side.
  bool up() const { return up_; }
  // Until the first rig_open() has returned.
  bool opening() const { return opening_; }
  const std::string& where() const { return where_; }
  bool has_room() const { return queued_ < kMaxQueuedCommands; }
  void queue(ts440::Command command);
  void take_output(std::string& into);
  std::string fault() const;
  int wake_fd() const { return wake_fd_; }
  // Asks the worker to end, and waits up to `patience` for it.
  bool stop(host::Clock::duration patience);

 private:
  using Status = ts440::Status;

  bool stopping();
  void open_rig();
  void close_rig();
  void execute(const std::deque<ts440::Command>& batch);

  // What the commands do, as Hamlib calls.
  Status read(ts440::Information& state) override;
  void reported(const ts440::Information& state) override { reported_ = state; }
  Status frequency(ts440::Vfo vfo, long long& hertz) override;
  Status set_frequency(ts440::Vfo vfo, long long hertz) override;
  Status set_function(int function) override;
  Status set_channel(int channel) override;
  Status set_mode(int mode) override;
  Status step(long long hertz) override;
  Status set_transmit(bool on) override;
  bool auto_information() const override { return auto_info_; }
  void set_auto_information(bool on) override;

  Status done(int status);
  int on_vfo(vfo_t vfo, const std::function<int(vfo_t)>& call);
  bool frequency_in_range(long long hertz) const;
  int read_state(ts440::Information& state);
  void report_change();
  bool unanswered_too_long();
  void poll();
  void report(const ts440::Information& state);
  void lose_rig(int status);
  void lose_rig(const std::string& why);
  void reconnect();
  void emit(const std::string& text);

  // The worker thread's own.
  const HamlibApi& api_;
  RIG* rig_;
  bool rig_open_ = false;
  const std::string where_;  // the rig's device or name, for fault()
  const std::string describe_;  // the line, make and model, for an open that fails at start-up
  host::Clock::duration answer_timeout_;
  // When the rig last gave a frequency that could be shown, and what it
  // gave instead since.
  host::Clock::time_point answered_at_{};
  std::string unanswered_;
  bool auto_info_ = false;
  ts440::Information state_;
  std::optional<ts440::Information> reported_;
  host::Clock::time_point next_poll_;
  host::Clock::time_point retry_at_;

  // Shared, under mutex_.
  mutable std::mutex mutex_;
  std::condition_variable wake_worker_;
  std::condition_variable finished_cv_;
  std::deque<ts440::Command> commands_;
  std::string output_;
  std::string fault_;
  bool stop_ = false;
  bool finished_ = false;
  std::atomic<bool> up_{false};
  std::atomic<bool> opening_{true};
  std::atomic<size_t> queued_{0};
  const int wake_fd_;
};

}  // namespace hamlib
