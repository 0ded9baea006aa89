// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "ts440/protocol/ts440_protocol.h"

#include <cstdio>

namespace ts440 {
namespace {

// The answer to "MC;": "MC 05;".
std::string channel_report(int channel) {
  char text[16];
  // The remainder holds the field to two digits: channel 105 is reported as "MC 05;".
  std::snprintf(text, sizeof text, "MC %02d;", channel % 100);
  return text;
}

// The channel "MC05" and "MC 05" both name (their arguments "05", " 05");
// nothing for anything else.
std::optional<int> memory_channel(std::string_view args) {
  // Just one space is dropped, so two spaces before the digits leave three characters and the size
  // test refuses them.
  if (!args.empty() && args.front() == ' ') args.remove_prefix(1);
  if (args.size() != 2 || !all_digits(args)) return std::nullopt;
  return (args[0] - '0') * 10 + (args[1] - '0');
}

// A single digit from `low` to `high`, or nothing.
std::optional<int> digit(std::string_view args, char low, char high) {
  // The size is tested first, so args[0] exists; "12" is refused even if both of its digits are in
  // range.
  if (args.size() != 1 || args[0] < low || args[0] > high) return std::nullopt;
  return args[0] - '0';
}

// An unknown command, a malformed argument and a setting the transceiver cannot make all get this
// same answer.
Answer refused() { return {kRefused}; }

// A query answered from the transceiver's state, "FN1;" and the like.
template <typename Format>
Answer from_state(Transceiver& rig, Format format) {
  Information state;
  const Status status = rig.read(state);
  // format runs only on a state that was read. Otherwise the status is not kDone, so
  // setting_answer gives a refusal or a lost link here, never its success answer.
  return status == Status::kDone ? Answer{format(state)} : setting_answer(status);
}

std::string numbered(std::string_view name, int value) { return std::string(name) + std::to_string(value) + ";"; }

Answer frequency(Transceiver& rig, Vfo vfo, std::string_view args) {
  if (args.empty()) {
    long long hertz = 0;
    const Status status = rig.frequency(vfo, hertz);
    if (status != Status::kDone) return setting_answer(status);
    char text[32];
    // Padded to eleven digits, the same width the setting form demands: 14195000 Hz on VFO A gives
    // "FA00014195000;". The remainder keeps a larger value from widening the field.
    std::snprintf(text, sizeof text, "F%c%011lld;", vfo == Vfo::kA ? 'A' : 'B', hertz % 100'000'000'000LL);
    return {text};
  }
  // Exactly eleven digits also means that stoll below cannot throw: the text is a number, and at
  // most 99999999999, which fits a long long.
  if (args.size() != 11 || !all_digits(args)) return refused();
  return setting_answer(rig.set_frequency(vfo, std::stoll(std::string(args))));
}

Answer function(Transceiver& rig, std::string_view args) {
  if (args.empty()) return from_state(rig, [](const Information& s) { return numbered("FN", s.function); });
  const std::optional<int> function = digit(args, '0', '2');
  return function ? setting_answer(rig.set_function(*function)) : refused();
}

Answer mode(Transceiver& rig, std::string_view args) {
  if (args.empty()) return from_state(rig, [](const Information& s) { return numbered("MD", s.mode); });
  // "0" and "7" are refused here, before the transceiver is asked.
  const std::optional<int> mode = digit(args, '1', '6');
  return mode ? setting_answer(rig.set_mode(*mode)) : refused();
}

Answer channel(Transceiver& rig, std::string_view args) {
  if (args.empty()) return from_state(rig, [](const Information& s) { return channel_report(s.channel); });
  const std::optional<int> channel = memory_channel(args);
  return channel ? setting_answer(rig.set_channel(*channel)) : refused();
}

Answer auto_information(Transceiver& rig, std::string_view args) {
  // This setting is asked of the transceiver object directly, without a read, so there is no
  // status to check.
  if (args.empty()) return {numbered("AI", rig.auto_information() ? 1 : 0)};
  const std::optional<int> on = digit(args, '0', '1');
  if (!on) return refused();
  rig.set_auto_information(*on == 1);
  return {"", true};  // switching reports on sends the first one at once
}

Answer information(Transceiver& rig) {
  return from_state(rig, [&rig](const Information& s) {
    // Tells the transceiver which state goes out, using the same copy the text is built from. It
    // runs only after a successful read.
    rig.reported(s);
    return information_report(s);
  });
}

// The commands: a name, and what it does with its arguments; `query_only`
// commands take none.
struct Entry {
  const char* name;
  // interpret refuses arguments for these before calling run, which is why their functions ignore
  // args.
  bool query_only;
  // A plain function pointer, so an entry can be a named function or a lambda without captures.
  Answer (*run)(Transceiver& rig, std::string_view args);
};
constexpr Entry kCommands[] = {
    {"FA", false, [](Transceiver& rig, std::string_view args) { return frequency(rig, Vfo::kA, args); }},
    {"FB", false, [](Transceiver& rig, std::string_view args) { return frequency(rig, Vfo::kB, args); }},
    {"FN", false, function},
    {"MD", false, mode},
    {"MC", false, channel},
    {"AI", false, auto_information},
    {"IF", true, [](Transceiver& rig, std::string_view) { return information(rig); }},
    {"ID", true, [](Transceiver&, std::string_view) { return Answer{kIdentity}; }},
    {"UP", true, [](Transceiver& rig, std::string_view) { return setting_answer(rig.step(kStep)); }},
    {"DN", true, [](Transceiver& rig, std::string_view) { return setting_answer(rig.step(-kStep)); }},
    {"TX", true, [](Transceiver& rig, std::string_view) { return setting_answer(rig.set_transmit(true)); }},
    {"RX", true, [](Transceiver& rig, std::string_view) { return setting_answer(rig.set_transmit(false)); }},
};

}  // namespace

std::string information_report(const Information& info) {
  char text[64];
  // Fields are found by position, so widths must not change: 38 characters in all while mode and
  // function are single digits, as %d does not pad or cut them. Channel 5, receiving, mode 2,
  // function 0 put "05020" after the run of zeros.
  std::snprintf(text, sizeof text, "IF%011lld     +0000000%02d%d%d%d00    ;", info.frequency % 100'000'000'000LL,
                info.channel % 100, info.transmitting ? 1 : 0, info.mode, info.function);
  return text;
}

// A setting that worked has no text of its own, only the second field set; a lost link is marked
// by the third field, also without text.
Answer setting_answer(Status status) {
  switch (status) {
    case Status::kDone: return {"", true};
    case Status::kCannot: return refused();
    case Status::kLost: return {"", false, true};
  }
  return refused();
}

bool all_digits(std::string_view text) {
  // Without this an empty text would pass the loop and count as a number.
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<Command> CommandReader::take(uint8_t byte) {
  // Line ends are dropped wherever they come, even inside a command, so a client may send one
  // after each ';'.
  if (byte == '\r' || byte == '\n') return std::nullopt;
  if (byte != ';') {
    // Past the limit bytes are dropped but the command stays open until its ';', so its tail is
    // not taken for a new command.
    if (text_.size() < kLongestCommand) text_.push_back(static_cast<char>(byte));
    else too_long_ = true;
    return std::nullopt;
  }
  std::optional<Command> command;
  // A ';' with nothing before it gives no command, and so no answer.
  if (!text_.empty()) command.emplace(std::move(text_), too_long_);
  // A moved-from string has an unspecified value, so it is emptied before the next command is
  // gathered.
  text_.clear();
  too_long_ = false;
  return command;
}

Answer interpret(const Command& command, Transceiver& transceiver) {
  // Comes before the lookup because the text was cut short, and what is left could still match a
  // command's name.
  if (command.too_long()) return refused();
  for (const Entry& entry : kCommands) {
    if (command.name() != entry.name) continue;
    if (entry.query_only && !command.args().empty()) return refused();
    return entry.run(transceiver, command.args());
  }
  return refused();
}

}  // namespace ts440
