// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The simulated devices as COM-port backends: the device model behind a
// PacedLine, run on the host's clock through deadline()/on_deadline(),
// so that a quiet simulated band costs no waiting of its own.
#include "sim/backends.h"

#include <memory>
#include <optional>
#include <string>

#include "host/power_on.h"
#include "lines/line.h"
#include "sim/paced_line.h"
#include "sim/sim_options.h"

namespace sim {
namespace {

using host::Clock;

// The one PTT line between the simulated PK-232 and TS-440 of this
// process, there while either is open.
struct SharedPtt {
  std::weak_ptr<PttLine> line;
};
host::PoweredOn<SharedPtt> the_shared_ptt;

std::shared_ptr<PttLine> station_ptt_line() {
  std::weak_ptr<PttLine>& shared = the_shared_ptt.part.line;
  std::shared_ptr<PttLine> line = shared.lock();
  if (!line) {
    line = std::make_shared<PttLine>();
    shared = line;
  }
  return line;
}

class SimLineBackend : public lines::LineBackend {
 public:
  // A device named as VESKA_COMn names it, joined to the other simulated
  // device of this process by their PTT line.
  explicit SimLineBackend(std::string line_name) : line_name_(std::move(line_name)) {}
  // A device on its own, as veska-sim serves it.
  explicit SimLineBackend(const SimOptions& options) : options_(options) {}

  bool open(std::string& error) override {
    if (options_) {
      device_ = make_device(*options_);
    } else {
      SimOptions options;
      if (!parse_sim_options(line_name_, options, error)) return false;
      device_ = make_device(options, station_ptt_line());
    }
    line_ = std::make_unique<PacedLine>(*device_);
    start_ = Clock::now();
    return true;
  }

  void close() override {
    line_.reset();
    device_.reset();
  }

  void configure(const lines::LineSettings& settings) override {
    if (!line_) return;
    catch_up();
    int bits = 1 + settings.data_bits + (settings.parity == 'N' ? 0 : 1) + settings.stop_bits;
    line_->set_speed(settings.baud, bits);
  }

  void set_modem_outputs(bool dtr, bool rts) override { (void)dtr, (void)rts; }
  // A device that is switched on and ready.
  uint8_t modem_inputs() override { return lines::kModemCts | lines::kModemDsr; }

  int read_byte() override {
    if (!line_) return -1;
    catch_up();
    std::optional<uint8_t> byte = line_->take();
    return byte ? *byte : -1;
  }

  bool can_write() override {
    if (!line_) return false;
    catch_up();
    return line_->can_send();
  }

  void write_byte(uint8_t byte) override {
    if (!line_) return;
    catch_up();
    line_->send(byte);
  }

  Clock::time_point deadline() const override {
    if (!line_) return Clock::time_point::max();
    Time next = line_->deadline();
    if (next == kNever || next > Time(std::chrono::hours(24 * 365))) return Clock::time_point::max();
    return start_ + std::chrono::duration_cast<Clock::duration>(next);
  }

  void on_deadline(Clock::time_point now) override {
    if (line_) line_->advance(since_start(now));
  }

  bool holds_input() const override { return line_ && line_->has_delivered(); }

 private:
  Time since_start(Clock::time_point now) const { return std::chrono::duration_cast<Time>(now - start_); }
  void catch_up() { line_->advance(since_start(Clock::now())); }

  std::string line_name_;
  std::optional<SimOptions> options_;
  std::unique_ptr<Device> device_;
  std::unique_ptr<PacedLine> line_;
  Clock::time_point start_;
};

}  // namespace

std::unique_ptr<lines::LineBackend> make_sim_line(const SimOptions& options) {
  return std::make_unique<SimLineBackend>(options);
}

}  // namespace sim

void sim_register_backends() {
  lines::register_line_backend(
      "sim:", [](const std::string& line_name) { return std::make_unique<sim::SimLineBackend>(line_name); },
      "sim:pk232, sim:ts440     the simulated PK-232 and TS-440 (options: ?seed=N&speed=F)");
}
