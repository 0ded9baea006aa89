// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The TS-440's computer interface, written once for every side that speaks
// it: the status line reading its reports (ts440/), the hamlib: line that
// plays a TS-440 in front of another rig (hamlib/) and the simulated TS-440
// (sim/). Commands and answers are ASCII, each ended by ";": a two-letter
// name, then its arguments ("FA00014250000;", "MC 05;"); a command asked
// without arguments ("IF;") is a query. Plain code with no dependencies.
//
// The commands are interpreted here once: a CommandReader collects the
// bytes of a line into commands, and interpret() checks each command's name
// and arguments, asks a Transceiver (the simulation, or a rig through
// Hamlib) to do it, and formats the answer. Adding a command is a row in
// interpret()'s table, and a Transceiver call where it needs one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ts440 {

// What a TS-440 answers to "ID;"; rig-control programs check each setting
// by asking it.
inline constexpr const char* kIdentity = "ID004;";

// A command longer than any TS-440 command is refused whole.
inline constexpr size_t kLongestCommand = 16;

// The answer to a command refused: unknown, malformed, or out of range.
inline constexpr const char* kRefused = "?;";

// One UP or DN, in hertz.
inline constexpr long long kStep = 10;

// The information report, 38 characters from the "I" of "IF" to the ";":
// IF, frequency in hertz (2-12), five blanks (13-17), RIT/XIT offset
// (18-22), RIT and XIT flags (23, 24), "0" (25), memory channel (26-27),
// transmit (28), mode (29), function (30), scan (31), split (32), four
// blanks (33-36), ";".
namespace report {
inline constexpr int kFrequency = 2;  // eleven digits, 2-12
inline constexpr int kKhzDigits = 5;  // 5-9: 10 MHz down to 1 kHz
inline constexpr int kFractionDigits = 10;  // 10-12: 100 Hz, 10 Hz, 1 Hz
inline constexpr int kChannel = 26;
inline constexpr int kTransmit = 28;
inline constexpr int kMode = 29;
inline constexpr int kFunction = 30;
inline constexpr int kLength = 38;
}  // namespace report

// What an information report carries.
struct Information {
  long long frequency = 0;  // hertz, of the present VFO or channel
  int channel = 0;  // 0-99
  bool transmitting = false;
  int mode = 0;  // 1 LSB, 2 USB, 3 CW, 4 FM, 5 AM, 6 FSK; 0 none
  int function = 0;  // 0 VFO A, 1 VFO B, 2 memory
  bool operator==(const Information&) const = default;
};

std::string information_report(const Information& info);

// Whether `text` is one digit or more and nothing else.
bool all_digits(std::string_view text);

// --- Commands -----------------------------------------------------------------

// One command as the computer sent it, without its ";".
class Command {
 public:
  Command(std::string text, bool too_long) : text_(std::move(text)), too_long_(too_long) {}
  // The first two characters, and what follows them.
  std::string_view name() const { return std::string_view(text_).substr(0, 2); }
  std::string_view args() const { return text_.size() > 2 ? std::string_view(text_).substr(2) : std::string_view(); }
  // Longer than any TS-440 command; only its start was kept.
  bool too_long() const { return too_long_; }
  // Exactly `text`, as "UP" is "UP;".
  bool is(std::string_view text) const { return !too_long_ && text_ == text; }

 private:
  std::string text_;
  bool too_long_;
};

// Collects a line's bytes into commands. CR and LF are dropped (a terminal
// user's line ends); a ";" with nothing before it ends nothing (";AI1;"
// leads with one).
class CommandReader {
 public:
  // The command that `byte` ends, if it ends one.
  std::optional<Command> take(uint8_t byte);

 private:
  std::string text_;
  bool too_long_ = false;
};

// The VFO a frequency command names.
enum class Vfo { kA = 0, kB = 1 };

// What a transceiver did with a command.
enum class Status {
  kDone,
  kCannot,  // out of its range, an empty channel, the rig said no
  kLost,  // it stopped answering: the command gets no answer at all
};

// What interpret() asks of the transceiver behind the line; the arguments
// are checked as the TS-440 takes them (a frequency of eleven digits, a
// function 0-2, a mode 1-6, a channel 00-99) before any call.
class Transceiver {
 public:
  virtual ~Transceiver() = default;
  // Its state as it is now, for "IF;", "FN;", "MD;" and "MC;".
  virtual Status read(Information& state) = 0;
  // The report "IF;" is answered with, once it is made.
  virtual void reported(const Information& state) { (void)state; }
  virtual Status frequency(Vfo vfo, long long& hertz) = 0;
  virtual Status set_frequency(Vfo vfo, long long hertz) = 0;
  virtual Status set_function(int function) = 0;
  virtual Status set_channel(int channel) = 0;
  virtual Status set_mode(int mode) = 0;
  // Retunes the present VFO or channel by `hertz`, staying within range.
  virtual Status step(long long hertz) = 0;
  virtual Status set_transmit(bool on) = 0;
  // Auto-information: a report after every change of state.
  virtual bool auto_information() const = 0;
  virtual void set_auto_information(bool on) = 0;
};

// What a command gave.
struct Answer {
  std::string text;  // sent back as it is; "" for none
  bool changed = false;  // the state may have changed: with auto-information on, a report follows
  bool lost = false;  // the transceiver stopped answering
};

// Carries out `command` on `transceiver`.
Answer interpret(const Command& command, Transceiver& transceiver);

// The answer to a setting the transceiver did with `status`: none when it
// is done (a report follows while reports are on), "?;" when it could not.
Answer setting_answer(Status status);

}  // namespace ts440
