// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The hamlib: line backend. Hamlib calls block (a serial rig answers in tens
// or hundreds of milliseconds, an absent one only after its time-out), so
// they all run on a worker thread that owns the rig, opening and closing it
// included. The program's thread only hands the worker whole TS-440
// commands through a queue and takes the answers it leaves; an eventfd, the
// backend's poll descriptor, wakes the program's thread when there are
// answers. Nothing else is shared: the UART model and the program stay on
// their one thread.
//
// What the rig reports is taken only within the ranges of its types and of
// the TS-440's report; a rig that answers nothing usable (errors, values
// out of range, lines that are no answer) for longer than its time-out is a
// lost one.
#include "hamlib/hamlib_line.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hamlib/hamlib_api.h"
#include "lines/line.h"
#include "ts440/protocol/ts440_protocol.h"

namespace hamlib {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPrefix = "hamlib:";
constexpr host::Clock::duration kPollInterval = 1s;  // how soon the status line follows another program's tuning
constexpr host::Clock::duration kRetryInterval = 2s;
// A rig that answers, but nothing usable, is lost after its own time-out
// for one answer, and after this at the least.
constexpr host::Clock::duration kShortestAnswerTimeout = 3s;
// The largest frequency an information report holds: eleven digits of
// hertz.
constexpr double kHighestFrequency = 99'999'999'999.0;
// Bounds on both queues: a program that writes faster than the rig works
// finds the line busy, and a program that does not read loses reports.
constexpr size_t kMaxQueuedCommands = 128;
constexpr size_t kMaxPendingOutput = 4096;
constexpr long long kStep = 10;  // hertz, one UP or DN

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

// What an information report carries.
using RigState = ts440::Information;
using ts440::all_digits;
using ts440::information_report;
using ts440::kIdentity;
using ts440::kLongestCommand;

// --- Hamlib's answers ---------------------------------------------------------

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

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Hamlib's reason for `status`. rigerror() gives its last debugging
// messages (kept even with debugging off) followed by the error's name; the
// name is the reason, and for a failed open the message that says which
// system call failed and why is added.
std::string reason(const HamlibApi& api, int status, bool with_cause = false) {
  std::vector<std::string> lines = lines_of(api.rigerror(status));
  if (lines.empty()) return "error " + std::to_string(status);
  std::string text = lines.back();
  // The most telling first.
  static constexpr const char* kCauses[] = {"Unable to open", "Connection refused", "Permission denied",
                                            "No such file",   "failed to connect",  "timed out"};
  if (with_cause) {
    for (const char* cause : kCauses)
      for (size_t i = lines.size() - 1; i-- > 0;)
        if (lines[i].find(cause) != std::string::npos) return text + " (" + lines[i] + ")";
  }
  return text;
}

struct Address {
  rig_model_t model = 0;
  std::string device;  // "" for Hamlib's default
  std::string speed;  // "" for the rig's default
};

// "hamlib:MODEL[@DEVICE][?speed=N]"
std::optional<Address> parse_address(const std::string& name, std::string& error) {
  std::string rest = name.substr(std::strlen(kPrefix));
  Address address;
  size_t query = rest.find('?');
  if (query != std::string::npos) {
    std::string option = rest.substr(query + 1);
    rest.erase(query);
    if (option.rfind("speed=", 0) != 0 || !all_digits(option.substr(6))) {
      error = name + ": the only option is speed=N (the rig's serial speed)";
      return std::nullopt;
    }
    address.speed = option.substr(6);
  }
  size_t at = rest.find('@');
  std::string model = rest.substr(0, at);
  if (at != std::string::npos) address.device = rest.substr(at + 1);
  if (!all_digits(model) || model.size() > 9 || (at != std::string::npos && address.device.empty())) {
    error = name + ": expected hamlib:MODEL[@DEVICE][?speed=N], MODEL a number from rigctl -l";
    return std::nullopt;
  }
  address.model = static_cast<rig_model_t>(std::stol(model));
  return address;
}

bool set_conf(const HamlibApi& api, RIG* rig, const char* token, const std::string& value) {
  return api.rig_set_conf(rig, api.rig_token_lookup(rig, token), value.c_str()) == RIG_OK;
}

// --- The worker ---------------------------------------------------------------

// The rig and everything the worker thread does with it. The program's
// thread and the worker share it; whichever lets go last ends it, so that a
// worker still waiting on a hung rig when the line closes finishes on its
// own without holding up the program's exit.
class RigWorker {
 public:
  RigWorker(const HamlibApi& api, RIG* rig, std::string where, std::string describe, int wake_fd)
      : api_(api), rig_(rig), where_(std::move(where)), describe_(std::move(describe)), wake_fd_(wake_fd) {}
  // The rig was closed by the worker; cleaning up does no I/O.
  ~RigWorker() {
    api_.rig_cleanup(rig_);
    ::close(wake_fd_);
  }
  RigWorker(const RigWorker&) = delete;
  RigWorker& operator=(const RigWorker&) = delete;

  void run();

  // The program's side.
  bool up() const { return up_; }
  // Until the first rig_open() has returned.
  bool opening() const { return opening_; }
  const std::string& where() const { return where_; }
  bool has_room() const { return queued_ < kMaxQueuedCommands; }
  void queue(std::string command);
  void take_output(std::string& into);
  std::string fault() const;
  int wake_fd() const { return wake_fd_; }
  // Asks the worker to end, and waits up to `patience` for it.
  bool stop(host::Clock::duration patience);

 private:
  // What one command did.
  struct Outcome {
    std::string reply;  // sent back as it is
    bool setting = false;  // the rig's state may have changed
    bool lost = false;  // the rig stopped answering
  };

  bool stopping();
  void open_rig();
  void close_rig();
  void execute(const std::deque<std::string>& batch);
  Outcome execute(const std::string& command);
  Outcome set_frequency(vfo_t vfo, char letter, const std::string& args);
  int on_vfo(vfo_t vfo, const std::function<int(vfo_t)>& call);
  Outcome set_function(const std::string& args);
  Outcome set_channel(const std::string& args);
  Outcome set_mode(const std::string& args);
  Outcome step(long long delta);
  Outcome set_ptt(bool on);
  Outcome set_auto_info(const std::string& args);
  Outcome report_now();
  template <typename Answer>
  Outcome answer_from_state(Answer answer);
  Outcome setting_done(int status);
  void report_change();
  bool frequency_in_range(long long hertz) const;
  int read_state(RigState& state);
  bool unanswered_too_long();
  void poll();
  void report(const RigState& state);
  void lose_rig(int status);
  void lose_rig(const std::string& reason);
  void reconnect();
  void emit(const std::string& text);

  // The worker thread's own.
  const HamlibApi& api_;
  RIG* rig_;
  bool rig_open_ = false;
  const std::string where_;  // the rig's device or name, for fault()
  const std::string describe_;  // the line, make and model, for an open that fails at start-up
  host::Clock::duration answer_timeout_ = kShortestAnswerTimeout;
  // When the rig last gave a frequency that could be shown, and what it
  // gave instead since.
  host::Clock::time_point answered_at_{};
  std::string unanswered_;
  bool auto_info_ = false;
  RigState state_;
  std::optional<RigState> reported_;
  host::Clock::time_point next_poll_;
  host::Clock::time_point retry_at_;

  // Shared, under mutex_.
  mutable std::mutex mutex_;
  std::condition_variable wake_worker_;
  std::condition_variable finished_cv_;
  std::deque<std::string> commands_;
  std::string output_;
  std::string fault_;
  bool stop_ = false;
  bool finished_ = false;
  std::atomic<bool> up_{false};
  std::atomic<bool> opening_{true};
  std::atomic<size_t> queued_{0};
  const int wake_fd_;
};

void RigWorker::queue(std::string command) {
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
  next_poll_ = host::Clock::now() + kPollInterval;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    host::Clock::time_point until = up_ ? next_poll_ : retry_at_;
    wake_worker_.wait_until(lock, until, [this] { return stop_ || !commands_.empty(); });
    if (stop_) break;
    std::deque<std::string> batch;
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
    answer_timeout_ =
        std::max<host::Clock::duration>(std::chrono::milliseconds(rig_->state.rigport.timeout), kShortestAnswerTimeout);
    answered_at_ = host::Clock::now();
    up_ = true;
  } else {
    retry_at_ = host::Clock::now() + kRetryInterval;
    std::lock_guard<std::mutex> lock(mutex_);
    fault_ = describe_ + ": " + reason(api_, status, true);
  }
  opening_ = false;
  emit("");  // wakes the program's thread, which sees the outcome
}

void RigWorker::close_rig() {
  if (rig_open_) api_.rig_close(rig_);
  rig_open_ = false;
}

void RigWorker::execute(const std::deque<std::string>& batch) {
  bool changed = false;
  for (size_t i = 0; i < batch.size() && up_ && !stopping(); ++i) {
    Outcome outcome;
    if (batch[i] == "UP" || batch[i] == "DN") {
      // A run of steps (a held key, a hundred at once) is one retuning:
      // a slow rig does not fall behind the keys.
      long long delta = 0;
      for (; i < batch.size() && (batch[i] == "UP" || batch[i] == "DN"); ++i)
        delta += batch[i] == "UP" ? kStep : -kStep;
      --i;
      outcome = step(delta);
    } else {
      // What changed before reports are switched off or asked for is
      // reported first, as the TS-440 would have.
      if (changed && (batch[i].rfind("AI", 0) == 0 || batch[i].rfind("IF", 0) == 0)) {
        report_change();
        changed = false;
      }
      outcome = execute(batch[i]);
    }
    if (outcome.lost) return;
    if (!outcome.reply.empty()) emit(outcome.reply);
    changed = changed || outcome.setting;
  }
  if (changed && up_) report_change();
}

RigWorker::Outcome RigWorker::execute(const std::string& command) {
  const std::string name = command.substr(0, 2);
  const std::string args = command.size() > 2 ? command.substr(2) : "";
  const bool query = args.empty();
  if (command.size() > kLongestCommand) return {"?;"};
  if (name == "FA") return set_frequency(RIG_VFO_A, 'A', args);
  if (name == "FB") return set_frequency(RIG_VFO_B, 'B', args);
  if (name == "FN") return set_function(args);
  if (name == "MC") return set_channel(args);
  if (name == "MD") return set_mode(args);
  if (name == "AI") return set_auto_info(args);
  if ((name == "RX" || name == "TX") && query) return set_ptt(name == "TX");
  if (name == "UP" && query) return step(kStep);
  if (name == "DN" && query) return step(-kStep);
  if (name == "IF" && query) return report_now();
  if (name == "ID" && query) return {kIdentity};
  return {"?;"};
}

RigWorker::Outcome RigWorker::setting_done(int status) {
  if (status == RIG_OK) return {"", true};
  if (is_link_fault(status)) {
    lose_rig(status);
    return {"", false, true};
  }
  return {"?;"};  // the rig refused it
}

bool RigWorker::frequency_in_range(long long hertz) const {
  const freq_range_t* ranges = rig_->state.rx_range_list;
  if (RIG_IS_FRNG_END(ranges[0])) return hertz > 0;  // the rig names no ranges
  for (int i = 0; i < HAMLIB_FRQRANGESIZ && !RIG_IS_FRNG_END(ranges[i]); ++i)
    if (hertz >= ranges[i].startf && hertz <= ranges[i].endf) return true;
  return false;
}

RigWorker::Outcome RigWorker::set_frequency(vfo_t vfo, char letter, const std::string& args) {
  if (args.empty()) {
    freq_t hertz = 0;
    int status = on_vfo(vfo, [&](vfo_t target) { return api_.rig_get_freq(rig_, target, &hertz); });
    if (status != RIG_OK) return setting_done(status);
    const long long shown = report_hertz(hertz);
    if (shown < 0) return {"?;"};
    char text[32];
    std::snprintf(text, sizeof text, "F%c%011lld;", letter, shown);
    return {text};
  }
  if (args.size() != 11 || !all_digits(args)) return {"?;"};
  long long hertz = std::stoll(args);
  if (!frequency_in_range(hertz)) return {"?;"};
  return setting_done(
      on_vfo(vfo, [&](vfo_t target) { return api_.rig_set_freq(rig_, target, static_cast<freq_t>(hertz)); }));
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

RigWorker::Outcome RigWorker::set_function(const std::string& args) {
  if (args.empty()) return answer_from_state([](const RigState& s) { return "FN" + std::to_string(s.function) + ";"; });
  if (args.size() != 1 || args[0] < '0' || args[0] > '2') return {"?;"};
  return setting_done(api_.rig_set_vfo(rig_, kVfoOfFunction[args[0] - '0']));
}

RigWorker::Outcome RigWorker::set_channel(const std::string& args) {
  if (args.empty()) {
    return answer_from_state([](const RigState& s) { return ts440::channel_report(s.channel); });
  }
  const std::optional<int> channel = ts440::memory_channel(args);
  if (!channel) return {"?;"};
  Outcome outcome = setting_done(api_.rig_set_mem(rig_, RIG_VFO_CURR, *channel));
  if (outcome.setting) state_.channel = *channel;
  return outcome;
}

RigWorker::Outcome RigWorker::set_mode(const std::string& args) {
  if (args.empty()) return answer_from_state([](const RigState& s) { return "MD" + std::to_string(s.mode) + ";"; });
  for (const auto& entry : kModeDigits)
    if (args.size() == 1 && args[0] == '0' + entry.digit)
      return setting_done(api_.rig_set_mode(rig_, RIG_VFO_CURR, entry.mode, RIG_PASSBAND_NOCHANGE));
  return {"?;"};
}

RigWorker::Outcome RigWorker::step(long long delta) {
  freq_t hertz = 0;
  int status = api_.rig_get_freq(rig_, RIG_VFO_CURR, &hertz);
  if (status != RIG_OK) return setting_done(status);
  const long long now = report_hertz(hertz);
  if (now < 0) return {"", true};  // a frequency that cannot be stepped from
  long long next = now + delta;
  if (delta == 0 || !frequency_in_range(next)) return {"", true};  // at the edge of the range: no change
  return setting_done(api_.rig_set_freq(rig_, RIG_VFO_CURR, static_cast<freq_t>(next)));
}

RigWorker::Outcome RigWorker::set_ptt(bool on) {
  return setting_done(api_.rig_set_ptt(rig_, RIG_VFO_CURR, on ? RIG_PTT_ON : RIG_PTT_OFF));
}

RigWorker::Outcome RigWorker::set_auto_info(const std::string& args) {
  if (args.empty()) return {std::string("AI") + (auto_info_ ? "1" : "0") + ";"};
  if (args != "0" && args != "1") return {"?;"};
  auto_info_ = args == "1";
  reported_.reset();
  return {"", true};  // switching reports on sends the first one at once
}

RigWorker::Outcome RigWorker::report_now() {
  return answer_from_state([this](const RigState& s) {
    reported_ = s;
    return information_report(s);
  });
}

// A query answered from the rig's state as it is now.
template <typename Answer>
RigWorker::Outcome RigWorker::answer_from_state(Answer answer) {
  RigState state = state_;
  int status = read_state(state);
  if (status != RIG_OK) {
    lose_rig(status);
    return {"", false, true};
  }
  return {answer(state)};
}

// As the TS-440 does, a change of state brings a report when reports are
// on.
void RigWorker::report_change() {
  if (!auto_info_) return;
  RigState state = state_;
  int status = read_state(state);
  if (status != RIG_OK) return lose_rig(status);
  report(state);
}

// Reads the rig's state into `state`. Returns RIG_OK, or the status of a
// call that found the rig gone; what a rig cannot tell stays as it was.
// Reads the rig's state into `state`. Returns RIG_OK, or the status of a
// call that found the rig gone; what a rig cannot tell, or tells out of
// range, stays as it was. A frequency read well counts as an answer.
int RigWorker::read_state(RigState& state) {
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
    unanswered_ = status != RIG_OK ? "answers only errors (" + reason(api_, status) + ")" : "answers out of range";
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
  next_poll_ = host::Clock::now() + kPollInterval;
  RigState state = state_;
  int status = read_state(state);
  if (status != RIG_OK) return lose_rig(status);
  if (unanswered_too_long()) return lose_rig(unanswered_);
  if (auto_info_ && (!reported_ || *reported_ != state)) report(state);
}

void RigWorker::report(const RigState& state) {
  emit(information_report(state));
  reported_ = state;
}

void RigWorker::lose_rig(int status) { lose_rig(reason(api_, status)); }

void RigWorker::lose_rig(const std::string& why) {
  close_rig();
  retry_at_ = host::Clock::now() + kRetryInterval;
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
    retry_at_ = host::Clock::now() + kRetryInterval;
    std::lock_guard<std::mutex> lock(mutex_);
    fault_ = where_ + ": " + reason(api_, status, true);
    return;
  }
  rig_open_ = true;
  api_.rig_set_cache_timeout_ms(rig_, HAMLIB_CACHE_ALL, 0);
  const host::Clock::time_point asked = host::Clock::now();
  RigState state = state_;
  status = read_state(state);
  if (status != RIG_OK || answered_at_ < asked) {
    lose_rig(status != RIG_OK ? reason(api_, status) : unanswered_);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fault_.clear();
  }
  up_ = true;
  next_poll_ = host::Clock::now() + kPollInterval;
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

// --- The backend --------------------------------------------------------------

class HamlibLine : public lines::LineBackend {
 public:
  explicit HamlibLine(std::string name) : name_(std::move(name)) {}
  ~HamlibLine() override { close(); }

  bool open(std::string& error) override;
  void close() override;

  // The rig's own line is Hamlib's to set up; the UART's settings do not
  // reach it.
  void configure(const lines::LineSettings&) override {}
  void set_modem_outputs(bool, bool) override {}
  uint8_t modem_inputs() override { return lines::kModemCts | lines::kModemDsr; }

  int read_byte() override { return in_pos_ < input_.size() ? static_cast<uint8_t>(input_[in_pos_++]) : -1; }
  bool can_write() override { return worker_ && worker_->up() && worker_->has_room(); }
  void write_byte(uint8_t byte) override;

  int poll_fd() const override { return worker_ ? worker_->wake_fd() : -1; }
  short poll_events() const override { return worker_ ? POLLIN : 0; }
  void on_ready(short revents) override;
  bool holds_input() const override { return in_pos_ < input_.size(); }

  bool line_up() const override { return worker_ && worker_->up(); }
  std::string fault() const override { return worker_ ? worker_->fault() : std::string(); }
  std::string waiting_for() const override { return worker_ && worker_->opening() ? worker_->where() : std::string(); }

 private:
  // How long closing waits for a worker inside a Hamlib call.
  static constexpr host::Clock::duration kClosePatience = 1s;

  std::string name_;
  std::shared_ptr<RigWorker> worker_;
  std::thread thread_;
  std::string command_;  // being written
  std::string input_;  // answers being read
  size_t in_pos_ = 0;
};

bool HamlibLine::open(std::string& error) {
  if (worker_) return true;
  std::optional<Address> address = parse_address(name_, error);
  if (!address) return false;
  // Loaded only now: a station without a hamlib: line never maps it.
  const HamlibApi* loaded = hamlib_api(error);
  if (loaded == nullptr) {
    error = name_ + ": " + error;
    return false;
  }
  const HamlibApi& api = *loaded;
  // Hamlib's own messages would land on the operator's screen.
  api.rig_set_debug(RIG_DEBUG_NONE);
  RIG* rig = api.rig_init(address->model);
  if (rig == nullptr) {
    error = name_ + ": Hamlib knows no rig model " + std::to_string(address->model) + " (see rigctl -l)";
    return false;
  }
  std::string where = address->device.empty() ? std::string(rig->caps->model_name) : address->device;
  const std::string describe = name_ + ": " + rig->caps->mfg_name + " " + rig->caps->model_name + " on " + where;
  bool configured = (address->device.empty() || set_conf(api, rig, "rig_pathname", address->device)) &&
                    (address->speed.empty() || set_conf(api, rig, "serial_speed", address->speed));
  // A rig that keys itself through its own commands, whose model names no
  // way of keying (Hamlib's dummy rig), is keyed that way.
  if (rig->caps->ptt_type == RIG_PTT_NONE && rig->caps->set_ptt != nullptr)
    configured = configured && set_conf(api, rig, "ptt_type", "RIG");
  int wake_fd = configured ? ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC) : -1;
  if (wake_fd < 0) {
    error = describe + ": " + (configured ? std::string("eventfd: ") + std::strerror(errno) : reason(api, -RIG_ECONF));
    api.rig_cleanup(rig);
    return false;
  }
  // The worker opens the rig; the line is opening until it has.
  worker_ = std::make_shared<RigWorker>(api, rig, where, describe, wake_fd);
  thread_ = std::thread([worker = worker_] { worker->run(); });
  return true;
}

void HamlibLine::close() {
  if (!worker_) return;
  // A worker waiting on a hung rig finishes by itself, later.
  if (worker_->stop(kClosePatience)) thread_.join();
  else thread_.detach();
  worker_.reset();
  input_.clear();
  in_pos_ = 0;
  command_.clear();
}

// Collects the program's bytes into TS-440 commands, each ended by ";".
void HamlibLine::write_byte(uint8_t byte) {
  if (!can_write()) return;  // a line that is down loses the byte, as a dead cable does
  if (byte == '\r' || byte == '\n') return;
  if (byte != ';') {
    if (command_.size() <= kLongestCommand) command_.push_back(static_cast<char>(byte));
    return;
  }
  if (command_.empty()) return;  // ";AI1;" leads with a bare ";"
  worker_->queue(std::move(command_));
  command_.clear();
}

void HamlibLine::on_ready(short revents) {
  (void)revents;
  if (in_pos_ == input_.size()) {
    input_.clear();
    in_pos_ = 0;
  }
  worker_->take_output(input_);
}

}  // namespace

// GCC says so with __SANITIZE_ADDRESS__, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VESKA_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESKA_LEAK_CHECKED 1
#endif
#endif

#if defined(VESKA_LEAK_CHECKED)
// Hamlib 4.5's NET rigctl backend loses some 750 bytes in every rig_open()
// after the first, that is once for each time a lost rigctld is taken up
// again; LeakSanitizer is told so rather than the line giving up retrying.
// The library is named by its soname, as it is loaded.
extern "C" const char* __lsan_default_suppressions() { return "leak:" VESKA_HAMLIB_SONAME "\n"; }
#endif

std::unique_ptr<lines::LineBackend> make_hamlib_line(const std::string& name) {
  return std::make_unique<HamlibLine>(name);
}

void register_hamlib_backend() { lines::register_line_backend("hamlib:", make_hamlib_line); }

}  // namespace hamlib
