// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The hamlib: line backend, on the program's thread: it makes the rig from
// the line's name, collects the program's bytes into TS-440 commands for
// the rig's worker thread (rig_worker.h) and hands on the answers the
// worker leaves.
#include "hamlib/hamlib_line.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "hamlib/hamlib_api.h"
#include "hamlib/rig_worker.h"
#include "host/time_scale.h"
#include "lines/line.h"
#include "ts440/protocol/ts440_protocol.h"

namespace hamlib {
namespace {

using namespace std::chrono_literals;
using ts440::all_digits;

constexpr const char* kPrefix = "hamlib:";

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
  ts440::CommandReader commands_;  // the one being written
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
    error = describe + ": " +
            (configured ? std::string("eventfd: ") + std::strerror(errno) : hamlib_reason(api, -RIG_ECONF));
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
  if (worker_->stop(host::way_out_patience(host::scaled(kClosePatience)))) thread_.join();
  else thread_.detach();
  worker_.reset();
  input_.clear();
  in_pos_ = 0;
  commands_ = {};
}

void HamlibLine::write_byte(uint8_t byte) {
  if (!can_write()) return;  // a line that is down loses the byte, as a dead cable does
  if (std::optional<ts440::Command> command = commands_.take(byte)) worker_->queue(std::move(*command));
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
