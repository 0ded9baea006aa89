// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "hamlib/rig_worker.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/time_scale.h"

namespace hamlib {
namespace {

using namespace std::chrono_literals;
using ts440::Status;

constexpr host::Clock::duration kPollInterval = 1s;  // how soon the status line follows another program's tuning
constexpr host::Clock::duration kRetryInterval = 2s;
// A rig that answers, but nothing usable, is lost after its own time-out
// for one answer, and after this at the least.
constexpr host::Clock::duration kShortestAnswerTimeout = 3s;
// The largest frequency an information report holds: eleven digits of
// hertz.
constexpr double kHighestFrequency = 99'999'999'999.0;
// A program that does not read loses reports.
constexpr size_t kMaxPendingOutput = 4096;

// --- The TS-440 side ----------------------------------------------------------

// The TS-440's mode digits and the Hamlib modes they stand for. A rig's
// mode the TS-440 lacks is shown as the nearest it has.
struct ModeDigit {
  int digit;
  rmode_t mode;
};
constexpr ModeDigit kModeDigits[] = {
    {1, RIG_MODE_LSB}, {2, RIG_MODE_USB}, {3, RIG_MODE_CW}, {4, RIG_MODE_FM}, {5, RIG_MODE_AM}, {6, RIG_MODE_RTTY},
};
constexpr ModeDigit kNearestModes[] = {
    {1, RIG_MODE_PKTLSB}, {2, RIG_MODE_PKTUSB}, {3, RIG_MODE_CWR},   {4, RIG_MODE_WFM},
    {4, RIG_MODE_PKTFM},  {5, RIG_MODE_AMS},    {6, RIG_MODE_RTTYR},
};

int digit_of_mode(rmode_t mode) {
  for (const auto& entry : kModeDigits)
    if (entry.mode == mode) return entry.digit;
  for (const auto& entry : kNearestModes)
    if (entry.mode == mode) return entry.digit;
  return 0;  // shown as a blank mode name
}

// The TS-440's function digit: VFO A, VFO B, memory; -1 for a VFO it has
// no digit for.
int function_of_vfo(vfo_t vfo) {
  if (vfo == RIG_VFO_MEM) return 2;
  if (vfo == RIG_VFO_B || vfo == RIG_VFO_SUB) return 1;
  if (vfo == RIG_VFO_A || vfo == RIG_VFO_MAIN) return 0;
  return -1;
}

// A frequency as the report can carry it, or -1: Hamlib hands on whatever
// number a rigctld's line held (infinite, negative, beyond any report).
long long report_hertz(freq_t hertz) {
  if (!std::isfinite(hertz) || hertz < 0.5 || hertz > kHighestFrequency) return -1;
  return std::llround(hertz);
}

// Hamlib's enumerations are filled in by the library from what the rig or
// rigctld said, and may hold values the type has no name for (a get_ptt
// answer of 4): the value is read as the integer it is and checked before
// it is taken as one.
template <typename Enum>
int read_enum(const std::function<int(Enum*)>& call, int& value) {
  static_assert(sizeof(Enum) == sizeof(int));
  alignas(Enum) unsigned char storage[sizeof(Enum)] = {};
  const int status = call(reinterpret_cast<Enum*>(storage));
  std::memcpy(&value, storage, sizeof value);
  return status;
}

constexpr vfo_t kVfoOfFunction[] = {RIG_VFO_A, RIG_VFO_B, RIG_VFO_MEM};

// The rig has stopped answering, or its line or rigctld is gone, as opposed
// to the rig refusing one command.
bool is_link_fault(int status) {
  switch (std::abs(status)) {
    case RIG_ETIMEOUT:
    case RIG_EIO:
    case RIG_EPROTO:
    case RIG_BUSERROR:
    case RIG_BUSBUSY:
    case RIG_EPOWER: return true;
    default: return false;
  }
}

}  // namespace

RigWorker::RigWorker(const HamlibApi& api, RIG* rig, std::string where, std::string describe, int wake_fd)
    : api_(api),
      rig_(rig),
      where_(std::move(where)),
      describe_(std::move(describe)),
      answer_timeout_(host::scaled(kShortestAnswerTimeout)),
      wake_fd_(wake_fd) {}

RigWorker::~RigWorker() {
  api_.rig_cleanup(rig_);
  ::close(wake_fd_);
}

void RigWorker::queue(ts440::Command command) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.push_back(std::move(command));
    ++queued_;
  }
  wake_worker_.notify_one();
}

void RigWorker::take_output(std::string& into) {
  uint64_t count;
  while (::read(wake_fd_, &count, sizeof count) > 0) {
  }
  std::lock_guard<std::mutex> lock(mutex_);
  into += output_;
  output_.clear();
}

std::string RigWorker::fault() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fault_;
}

bool RigWorker::stop(host::Clock::duration patience) {
  std::unique_lock<std::mutex> lock(mutex_);
  stop_ = true;
  wake_worker_.notify_one();
  return finished_cv_.wait_for(lock, patience, [this] { return finished_; });
}

bool RigWorker::stopping() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stop_;
}

void RigWorker::run() {
  open_rig();
  next_poll_ = host::Clock::now() + host::scaled(kPollInterval);
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    host::Clock::time_point until = up_ ? next_poll_ : retry_at_;
    wake_worker_.wait_until(lock, until, [this] { return stop_ || !commands_.empty(); });
    if (stop_) break;
    std::deque<ts440::Command> batch;
    batch.swap(commands_);
    queued_ = 0;
    lock.unlock();
    if (!up_) {
      if (host::Clock::now() >= retry_at_) reconnect();  // commands for a rig that is gone are dropped
    } else {
      execute(batch);
      if (up_ && host::Clock::now() >= next_poll_) poll();
    }
    lock.lock();
  }
  // Here, not on the program's thread: a rigctld that ignores "q" holds
  // only this thread.
  lock.unlock();
  close_rig();
  lock.lock();
  finished_ = true;
  finished_cv_.notify_all();
}

// The first open, which the program's start-up may still be waiting for.
// A rig that fails it after start-up has gone on is a lost one, tried
// again as such.
void RigWorker::open_rig() {
  const int status = api_.rig_open(rig_);
  if (status == RIG_OK) {
    rig_open_ = true;
    // Another program may tune the rig at any time: every read asks it.
    api_.rig_set_cache_timeout_ms(rig_, HAMLIB_CACHE_ALL, 0);
    answer_timeout_ = host::scaled(std::max<host::Clock::duration>(
        std::chrono::milliseconds(rig_->state.rigport.timeout), kShortestAnswerTimeout));
    answered_at_ = host::Clock::now();
    up_ = true;
  } else {
    retry_at_ = host::Clock::now() + host::scaled(kRetryInterval);
    std::lock_guard<std::mutex> lock(mutex_);
    fault_ = describe_ + ": " + hamlib_reason(api_, status, true);
  }
  opening_ = false;
  emit("");  // wakes the program's thread, which sees the outcome
}

void RigWorker::close_rig() {
  if (rig_open_) api_.rig_close(rig_);
  rig_open_ = false;
}

void RigWorker::execute(const std::deque<ts440::Command>& batch) {
  const auto is_step = [](const ts440::Command& command) { return command.is("UP") || command.is("DN"); };
  bool changed = false;
  for (size_t i = 0; i < batch.size() && up_ && !stopping(); ++i) {
    ts440::Answer answer;
    if (is_step(batch[i])) {
      // A run of steps (a held key, a hundred at once) is one retuning:
      // a slow rig does not fall behind the keys.
      long long delta = 0;
      for (; i < batch.size() && is_step(batch[i]); ++i) delta += batch[i].is("UP") ? ts440::kStep : -ts440::kStep;
      --i;
      answer = ts440::setting_answer(step(delta));
    } else {
      // What changed before reports are switched off or asked for is
      // reported first, as the TS-440 would have.
      if (changed && (batch[i].name() == "AI" || batch[i].name() == "IF")) {
        report_change();
        changed = false;
      }
      answer = ts440::interpret(batch[i], *this);
    }
    if (answer.lost) return;
    if (!answer.text.empty()) emit(answer.text);
    changed = changed || answer.changed;
  }
  if (changed && up_) report_change();
}

// A call's status as the interpreter takes it; a rig gone is lost here.
Status RigWorker::done(int status) {
  if (status == RIG_OK) return Status::kDone;
  if (is_link_fault(status)) {
    lose_rig(status);
    return Status::kLost;
  }
  return Status::kCannot;  // the rig refused it
}

bool RigWorker::frequency_in_range(long long hertz) const {
  const freq_range_t* ranges = rig_->state.rx_range_list;
  if (RIG_IS_FRNG_END(ranges[0])) return hertz > 0;  // the rig names no ranges
  for (int i = 0; i < HAMLIB_FRQRANGESIZ && !RIG_IS_FRNG_END(ranges[i]); ++i)
    if (hertz >= ranges[i].startf && hertz <= ranges[i].endf) return true;
  return false;
}

Status RigWorker::frequency(ts440::Vfo vfo, long long& hertz) {
  freq_t rig_hertz = 0;
  const int status = on_vfo(kVfoOfFunction[static_cast<int>(vfo)],
                            [&](vfo_t target) { return api_.rig_get_freq(rig_, target, &rig_hertz); });
  if (status != RIG_OK) return done(status);
  hertz = report_hertz(rig_hertz);
  return hertz < 0 ? Status::kCannot : Status::kDone;
}

Status RigWorker::set_frequency(ts440::Vfo vfo, long long hertz) {
  if (!frequency_in_range(hertz)) return Status::kCannot;
  return done(on_vfo(kVfoOfFunction[static_cast<int>(vfo)],
                     [&](vfo_t target) { return api_.rig_set_freq(rig_, target, static_cast<freq_t>(hertz)); }));
}

// Runs `call` on `vfo`. Hamlib's NET rigctl client takes every VFO as the
// present one unless rigctld runs in VFO mode (-o), and says so nowhere:
// through it the VFO is selected for the call and the one before selected
// again, which is right either way.
int RigWorker::on_vfo(vfo_t vfo, const std::function<int(vfo_t)>& call) {
  if (rig_->caps->rig_model != RIG_MODEL_NETRIGCTL) return call(vfo);
  vfo_t present = RIG_VFO_CURR;
  int status = api_.rig_get_vfo(rig_, &present);
  if (status != RIG_OK) return status;
  if (present == vfo) return call(RIG_VFO_CURR);
  status = api_.rig_set_vfo(rig_, vfo);
  if (status != RIG_OK) return status;
  status = call(RIG_VFO_CURR);
  const int back = api_.rig_set_vfo(rig_, present);
  return status != RIG_OK ? status : back;
}

Status RigWorker::set_function(int function) { return done(api_.rig_set_vfo(rig_, kVfoOfFunction[function])); }

Status RigWorker::set_channel(int channel) {
  const Status status = done(api_.rig_set_mem(rig_, RIG_VFO_CURR, channel));
  if (status == Status::kDone) state_.channel = channel;
  return status;
}

Status RigWorker::set_mode(int mode) {
  for (const auto& entry : kModeDigits)
    if (entry.digit == mode) return done(api_.rig_set_mode(rig_, RIG_VFO_CURR, entry.mode, RIG_PASSBAND_NOCHANGE));
  return Status::kCannot;
}

// At the edge of the range, or from a frequency that cannot be stepped
// from, a step changes nothing and reports all the same.
Status RigWorker::step(long long hertz) {
  freq_t rig_hertz = 0;
  const int status = api_.rig_get_freq(rig_, RIG_VFO_CURR, &rig_hertz);
  if (status != RIG_OK) return done(status);
  const long long now = report_hertz(rig_hertz);
  if (now < 0 || hertz == 0 || !frequency_in_range(now + hertz)) return Status::kDone;
  return done(api_.rig_set_freq(rig_, RIG_VFO_CURR, static_cast<freq_t>(now + hertz)));
}

Status RigWorker::set_transmit(bool on) {
  return done(api_.rig_set_ptt(rig_, RIG_VFO_CURR, on ? RIG_PTT_ON : RIG_PTT_OFF));
}

void RigWorker::set_auto_information(bool on) {
  auto_info_ = on;
  reported_.reset();
}

// A query answered from the rig's state as it is now.
Status RigWorker::read(ts440::Information& state) {
  state = state_;
  const int status = read_state(state);
  if (status == RIG_OK) return Status::kDone;
  lose_rig(status);
  return Status::kLost;
}

// As the TS-440 does, a change of state brings a report when reports are
// on.
void RigWorker::report_change() {
  if (!auto_info_) return;
  ts440::Information state = state_;
  int status = read_state(state);
  if (status != RIG_OK) return lose_rig(status);
  report(state);
}

// Reads the rig's state into `state`. Returns RIG_OK, or the status of a
// call that found the rig gone; what a rig cannot tell, or tells out of
// range, stays as it was. A frequency read well counts as an answer.
int RigWorker::read_state(ts440::Information& state) {
  vfo_t vfo = RIG_VFO_CURR;
  int status = api_.rig_get_vfo(rig_, &vfo);
  if (status == RIG_OK && function_of_vfo(vfo) >= 0) state.function = function_of_vfo(vfo);
  else if (is_link_fault(status)) return status;

  freq_t hertz = 0;
  status = api_.rig_get_freq(rig_, RIG_VFO_CURR, &hertz);
  if (status == RIG_OK && report_hertz(hertz) >= 0) {
    state.frequency = report_hertz(hertz);
    answered_at_ = host::Clock::now();
  } else if (is_link_fault(status)) {
    return status;
  } else {
    unanswered_ =
        status != RIG_OK ? "answers only errors (" + hamlib_reason(api_, status) + ")" : "answers out of range";
  }

  rmode_t mode = RIG_MODE_NONE;
  pbwidth_t width = 0;
  status = api_.rig_get_mode(rig_, RIG_VFO_CURR, &mode, &width);
  if (status == RIG_OK && mode != RIG_MODE_NONE) state.mode = digit_of_mode(mode);
  else if (is_link_fault(status)) return status;

  int ptt = RIG_PTT_OFF;
  status = read_enum<ptt_t>([&](ptt_t* p) { return api_.rig_get_ptt(rig_, RIG_VFO_CURR, p); }, ptt);
  if (status == RIG_OK && ptt >= RIG_PTT_OFF && ptt <= RIG_PTT_ON_DATA) state.transmitting = ptt != RIG_PTT_OFF;
  else if (is_link_fault(status)) return status;

  if (state.function == 2) {
    int channel = 0;
    status = api_.rig_get_mem(rig_, RIG_VFO_CURR, &channel);
    if (status == RIG_OK && channel >= 0 && channel <= 99) state.channel = channel;
    else if (is_link_fault(status)) return status;
  }
  state_ = state;
  return RIG_OK;
}

bool RigWorker::unanswered_too_long() { return host::Clock::now() - answered_at_ > answer_timeout_; }

// Once a second: another program may have tuned the rig.
void RigWorker::poll() {
  next_poll_ = host::Clock::now() + host::scaled(kPollInterval);
  ts440::Information state = state_;
  int status = read_state(state);
  if (status != RIG_OK) return lose_rig(status);
  if (unanswered_too_long()) return lose_rig(unanswered_);
  if (auto_info_ && (!reported_ || *reported_ != state)) report(state);
}

void RigWorker::report(const ts440::Information& state) {
  emit(ts440::information_report(state));
  reported_ = state;
}

void RigWorker::lose_rig(int status) { lose_rig(hamlib_reason(api_, status)); }

void RigWorker::lose_rig(const std::string& why) {
  close_rig();
  retry_at_ = host::Clock::now() + host::scaled(kRetryInterval);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fault_ = where_ + ": " + why;
    commands_.clear();
    queued_ = 0;
  }
  up_ = false;
  emit("");  // wakes the program's thread, which sees the line down
}

// The line is up again only once the rig has answered with a frequency, so
// that a rig answering nothing usable stays down rather than coming and
// going.
void RigWorker::reconnect() {
  int status = api_.rig_open(rig_);
  if (status != RIG_OK) {
    retry_at_ = host::Clock::now() + host::scaled(kRetryInterval);
    std::lock_guard<std::mutex> lock(mutex_);
    fault_ = where_ + ": " + hamlib_reason(api_, status, true);
    return;
  }
  rig_open_ = true;
  api_.rig_set_cache_timeout_ms(rig_, HAMLIB_CACHE_ALL, 0);
  const host::Clock::time_point asked = host::Clock::now();
  ts440::Information state = state_;
  status = read_state(state);
  if (status != RIG_OK || answered_at_ < asked) {
    lose_rig(status != RIG_OK ? hamlib_reason(api_, status) : unanswered_);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fault_.clear();
  }
  up_ = true;
  next_poll_ = host::Clock::now() + host::scaled(kPollInterval);
  reported_.reset();  // the rig as it is now, reported at once
  if (auto_info_) report(state);
  emit("");
}

// Hands text to the program's thread and wakes it.
void RigWorker::emit(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (output_.size() + text.size() <= kMaxPendingOutput) output_ += text;
  }
  uint64_t one = 1;
  ssize_t written = ::write(wake_fd_, &one, sizeof one);
  (void)written;  // a full counter is woken all the same
}

}  // namespace hamlib
