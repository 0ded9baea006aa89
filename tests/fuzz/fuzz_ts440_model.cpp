// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The simulated TS-440's command parser: whatever the computer sends, the
// transceiver answers in printable ASCII and stays on a frequency it can
// tune, on one of its channels and modes.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "sim/ts440_model.h"

namespace {

using namespace std::chrono_literals;
using sim::Ts440Model;

constexpr sim::Time kStep = 20ms;

void check(Ts440Model& model) {
  while (auto byte = model.next_output()) FUZZ_CHECK(*byte >= 0x20 && *byte < 0x7F);
  FUZZ_CHECK(model.vfo_a() >= Ts440Model::kLowest && model.vfo_a() <= Ts440Model::kHighest);
  FUZZ_CHECK(model.vfo_b() >= Ts440Model::kLowest && model.vfo_b() <= Ts440Model::kHighest);
  FUZZ_CHECK(model.channel() >= 0 && model.channel() < Ts440Model::kChannels);
  FUZZ_CHECK(model.mode() >= 1 && model.mode() <= 6);
  FUZZ_CHECK(model.info_report().size() == 38);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto ptt = std::make_shared<sim::PttLine>();
  Ts440Model model(ptt);
  sim::Time now{0};
  fuzz::EventReader events(data, size);
  fuzz::Event event;
  while (events.next(&event)) {
    if (event.pause) {
      // A pause also flips the data controller's PTT line now and then.
      if (event.value & 1) ptt->keyed = !ptt->keyed;
      now += kStep * event.value;
      model.advance(now);
    } else {
      model.receive(event.value);
    }
    check(model);
  }
  return 0;
}
