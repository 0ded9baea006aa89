// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "sim/sim_options.h"

#include <chrono>
#include <cstdlib>

#include "sim/pk232_model.h"
#include "sim/ts440_model.h"

namespace sim {
namespace {

// Accepts decimal digits only, so a sign, a space or empty text is refused and `value` stays as it
// was. The limit of 19 digits keeps std::stoull from throwing: 9999999999999999999 still fits in
// 64 bits, while some 20-digit numbers do not.
bool parse_unsigned(const std::string& text, uint64_t& value) {
  if (text.empty() || text.size() > 19) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  value = std::stoull(text);
  return true;
}

}  // namespace

uint64_t default_seed() {
  uint64_t seed = 0;
  // A variable that is set but not a plain number counts as absent, and the clock supplies the
  // seed.
  if (const char* env = std::getenv("VESKA_SIM_SEED"); env != nullptr && parse_unsigned(env, seed)) return seed;
  return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

bool apply_sim_option(SimOptions& options, const std::string& name, const std::string& value, std::string& error) {
  if (name == "seed") {
    if (parse_unsigned(value, options.seed)) return true;
    error = "seed must be a whole number: " + value;
    return false;
  }
  if (name == "speed") {
    char* end = nullptr;
    double speed = std::strtod(value.c_str(), &end);
    // `*end` must be the terminator, so "4x" is refused although strtod reads the 4. A NaN fails
    // both comparisons.
    if (!value.empty() && end != nullptr && *end == '\0' && speed >= 0.1 && speed <= 1000) {
      options.speed = speed;
      return true;
    }
    error = "speed must be a number from 0.1 to 1000: " + value;
    return false;
  }
  error = "unknown option " + name + " (seed, speed)";
  return false;
}

bool parse_sim_options(const std::string& text, SimOptions& options, std::string& error) {
  std::string rest = text.rfind("sim:", 0) == 0 ? text.substr(4) : text;
  size_t query = rest.find('?');
  options = SimOptions{};
  options.device = rest.substr(0, query);
  // Set before the parameters are read, so that a seed= among them replaces it.
  options.seed = default_seed();
  if (options.device != "pk232" && options.device != "ts440") {
    error = text + ": no such simulated device (pk232, ts440)";
    return false;
  }
  if (query == std::string::npos) return true;
  std::string params = rest.substr(query + 1);
  size_t start = 0;
  // With `<=`, the empty piece after a final '&' or a bare '?' is still examined, and refused for
  // want of '='. When a name is repeated, the last value stays.
  while (start <= params.size()) {
    size_t amp = params.find('&', start);
    std::string pair = params.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    size_t eq = pair.find('=');
    std::string why;
    if (eq == std::string::npos || !apply_sim_option(options, pair.substr(0, eq), pair.substr(eq + 1), why)) {
      error = text + ": " + (why.empty() ? "options are name=value, joined by &" : why);
      return false;
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return true;
}

// Any name but "ts440" gives a PK-232, so the name must have been checked before, as
// parse_sim_options does. Seed and speed do not reach the TS-440.
std::unique_ptr<Device> make_device(const SimOptions& options, std::shared_ptr<PttLine> ptt) {
  if (options.device == "ts440") return std::make_unique<Ts440Model>(std::move(ptt));
  return std::make_unique<Pk232Model>(Pk232Model::Options{options.seed, options.speed, std::move(ptt)});
}

}  // namespace sim
