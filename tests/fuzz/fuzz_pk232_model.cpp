// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The simulated PK-232's command parser and transmitter: whatever the
// computer sends, at whatever pace, the controller answers only with
// printable ASCII, CR, LF and BEL, and its command line stays bounded.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "sim/pk232_model.h"

namespace {

using namespace std::chrono_literals;

constexpr sim::Time kStep = 20ms;

bool allowed(uint8_t byte) { return (byte >= 0x20 && byte < 0x7F) || byte == '\r' || byte == '\n' || byte == 7; }

void drain(sim::Pk232Model& model) {
  while (auto byte = model.next_output()) FUZZ_CHECK(allowed(*byte));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sim::Pk232Model::Options options;
  options.seed = size;
  options.speed = 8.0;  // more of the band and the transmitter per step
  sim::Pk232Model model(options);
  sim::Time now{0};
  fuzz::EventReader events(data, size);
  fuzz::Event event;
  while (events.next(&event)) {
    if (event.pause) {
      now += kStep * event.value;
      model.advance(now);
    } else {
      model.receive(event.value);
    }
    drain(model);
  }
  now += 2s;
  model.advance(now);
  drain(model);
  return 0;
}
