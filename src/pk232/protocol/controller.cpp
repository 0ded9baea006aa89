// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "pk232/protocol/controller.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace pk232 {
namespace {

// Indexed by Opmode's value in both directions: change_opmode() turns the mode into an index and
// run() turns an index back into the mode. The order must therefore match the enum in modem.h.
constexpr std::array<const char*, 6> kOpmodeNames = {"BAUDOT", "ASCII", "MORSE", "AMTOR", "ALIST", "PACKET"};

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Strips spaces only, which is enough because command_byte() lets no tab or other control into the
// line. A line of nothing but spaces comes back empty.
std::string trim(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

bool printable(uint8_t byte) { return byte >= 32 && byte < 127; }

// True for an empty string as well, so the callers deal with empty arguments first.
bool all_digits(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

void Controller::sign_on(std::string_view banner) {
  emit(banner);
  prompt();
}

// ---- output -------------------------------------------------------------

std::optional<uint8_t> Controller::next_output() {
  if (output_.empty()) return std::nullopt;
  uint8_t byte = output_.front();
  output_.pop_front();
  return byte;
}

void Controller::emit(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<uint8_t>(c);
    // Only printable text and the three controls a terminal shows plainly.
    if (printable(byte) || byte == '\r' || byte == '\n' || byte == '\a') output_.push_back(byte);
  }
}

void Controller::emit_char(char c) { emit(c == '\r' ? std::string_view("\r\n") : std::string_view(&c, 1)); }

// The swap leaves told_ empty, which gives tell() its full room again.
std::vector<std::string> Controller::take_told() {
  std::vector<std::string> told;
  told.swap(told_);
  return told;
}

// ---- what the modem tells -----------------------------------------------

void Controller::received(std::string_view text) { emit(text); }

void Controller::sent(char c) {
  // With EAS off, converse_byte() has already echoed the character when it was typed; echoing in
  // just one of the two places keeps it from showing twice.
  if (eas_) emit_char(c);
}

void Controller::connected() {
  // Only a link still being asked for can come up; a late report after local_disconnect() finds
  // kNone and is ignored.
  if (link_ != Link::kConnecting) return;
  link_ = Link::kConnected;
  command_mode_ = false;
  emit("\r\n*** CONNECTED to " + link_call_ + "\r\n");
  std::vector<std::string> waiting;
  // Moved out before sending, because send_line() may call back into disconnected(), which clears
  // packet_waiting_ while the loop would be walking it.
  waiting.swap(packet_waiting_);
  for (const std::string& line : waiting) modem_.send_line(line);
}

// The other side's end of the link: the controller is back at its prompt.
void Controller::disconnected(std::string_view why) {
  // local_disconnect() sets kNone before it calls the modem, so a modem that answers with
  // disconnected() stops here and the notice and prompt are not doubled.
  if (link_ == Link::kNone) return;
  link_ = Link::kNone;
  link_call_.clear();
  packet_line_.clear();
  packet_waiting_.clear();
  emit("\r\n");
  if (!why.empty()) emit("*** " + std::string(why) + "\r\n");
  emit("*** DISCONNECTED\r\n");
  command_mode_ = true;
  command_line_.clear();
  prompt();
}

void Controller::tell(std::string_view words) {
  // A modem that keeps telling is heard a few times, not without bound.
  constexpr size_t kMostTold = 8;
  if (told_.size() < kMostTold) told_.emplace_back(words.substr(0, 200));
}

// ---- bytes from the computer --------------------------------------------

void Controller::receive(uint8_t byte, Time now) {
  // Tested ahead of the mode, so 0x03 works while text is being sent too. It drops a half-typed
  // command but does not unkey the transmitter.
  if (byte == kCommandChar) {
    command_mode_ = true;
    command_line_.clear();
    emit("\r\n");
    prompt();
  } else if (command_mode_) {
    command_byte(byte);
  } else {
    converse_byte(byte);
  }
  // Checked after the byte has been handled: a command byte at 5 s holds received text until 6 s,
  // while the CR of a command that leaves command mode does not move the time.
  if (command_mode_) command_quiet_at_ = now + kCommandSettle;
}

void Controller::command_byte(uint8_t byte) {
  if (byte == '\r') {
    // Copied because execute() can reach disconnected(), through a connect() that fails at once,
    // and that clears command_line_.
    std::string line = command_line_;
    command_line_.clear();
    execute(line);
  } else if (byte == 0x08 || byte == 0x7F) {
    // Rubbed out without an echo: the controller sends no backspaces.
    if (!command_line_.empty()) command_line_.pop_back();
  } else if (printable(byte) && command_line_.size() < kLongestCommand) {
    // Characters past the 128th are dropped without an echo; the CR still runs what was kept.
    command_line_.push_back(static_cast<char>(byte));
    if (echo_) emit(std::string(1, static_cast<char>(byte)));
  }
}

void Controller::converse_byte(uint8_t byte) {
  if (modem_.keyed()) {
    if (byte == kReceiveChar) {
      modem_.end_transmission();
    } else if (byte == '\r' || printable(byte)) {
      // The echo shows what the modem returns, not what was typed: in Baudot "a" comes back as
      // "A", and a character with no code shows nothing.
      std::optional<char> sent = modem_.transmit(static_cast<char>(byte));
      if (!eas_ && sent) emit_char(*sent);
    }
    return;
  }
  if (opmode_ == Opmode::kPacket && link_ != Link::kNone) {
    if (byte == '\r') {
      if (link_ == Link::kConnected) modem_.send_line(packet_line_);
      else if (packet_waiting_.size() < kMostWaitingLines) packet_waiting_.push_back(packet_line_);
      // Cleared whether or not the line was kept: with 64 lines already waiting, the next one is
      // dropped.
      packet_line_.clear();
    } else if (printable(byte) && packet_line_.size() < kLongestCommand) {
      packet_line_.push_back(static_cast<char>(byte));
    }
  }
  // Otherwise the controller is receiving, and text has nowhere to go.
}

// ---- commands -----------------------------------------------------------

void Controller::execute(const std::string& line) {
  emit("\r\n");
  std::string text = upper(trim(line));
  if (text.empty()) {
    prompt();
    return;
  }
  // "hbaud 1200" becomes word "HBAUD" and args "1200". Without a space, find() gives npos and
  // substr() takes the whole text as the word.
  size_t space = text.find(' ');
  std::string word = text.substr(0, space);
  std::string args = space == std::string::npos ? "" : trim(text.substr(space + 1));
  if (run(word, args)) prompt();
}

// `value` refers to the member itself, so settings_ already holds the change when apply() passes
// it on. With RXREV off, "RXREV ON" answers "RXREV was OFF".
bool Controller::set_switch(const std::string& name, bool& value, const std::string& args) {
  if (args.empty()) {
    emit(name + (value ? " ON" : " OFF") + "\r\n");
  } else if (args == "ON" || args == "OFF") {
    emit(name + " was " + (value ? "ON" : "OFF") + "\r\n");
    value = args == "ON";
    modem_.apply(settings_);
  } else {
    emit("?bad\r\n");
  }
  return true;
}

bool Controller::set_number(const std::string& name, int& value, const std::string& args, int low, int high) {
  if (args.empty()) {
    emit(name + " " + std::to_string(value) + "\r\n");
    return true;
  }
  // At most five digits keeps std::stoi within int. Anything else, a minus sign included, becomes
  // -1, which lies below both callers' lower limit of 45.
  int number = args.size() <= 5 && all_digits(args) ? std::stoi(args) : -1;
  if (number < low || number > high) {
    emit("?bad\r\n");
    return true;
  }
  emit(name + " was " + std::to_string(value) + "\r\n");
  value = number;
  modem_.apply(settings_);
  return true;
}

// The ten digits are kept as text and given back as set; only their number is checked, not whether
// they form a date.
bool Controller::set_daytime(const std::string& args) {
  if (args.empty()) {
    emit("DAYTIME " + daytime_ + "\r\n");
  } else if (args.size() == 10 && all_digits(args)) {
    emit("DAYTIME was " + daytime_ + "\r\n");
    daytime_ = args;
  } else {
    emit("?bad\r\n");
  }
  return true;
}

void Controller::change_opmode(Opmode mode) {
  // Comes first because set_opmode() expects transmission to have stopped already; text still
  // waiting to be sent is dropped.
  modem_.unkey();
  if (mode != Opmode::kPacket && link_ != Link::kNone) local_disconnect();
  emit(std::string("OPMODE was ") + kOpmodeNames[static_cast<int>(opmode_)] + "\r\n");
  opmode_ = mode;
  modem_.set_opmode(mode);
}

// FEC, or an ARQ link the modem takes: AMTOR keyed from whichever AMTOR
// mode the controller is in.
bool Controller::key_amtor() {
  // ALIST stays the controller's mode although the modem is keyed in kAmtor; any mode outside the
  // AMTOR pair becomes kAmtor.
  if (opmode_ != Opmode::kAmtor && opmode_ != Opmode::kAlist) opmode_ = Opmode::kAmtor;
  modem_.key(Opmode::kAmtor);
  command_mode_ = false;
  return false;
}

void Controller::local_disconnect() {
  // Must be set before modem_.disconnect(), so that disconnected() called from inside it does
  // nothing.
  link_ = Link::kNone;
  link_call_.clear();
  packet_line_.clear();
  packet_waiting_.clear();
  modem_.disconnect();
  emit("*** DISCONNECTED\r\n");
}

bool Controller::run(const std::string& word, const std::string& args) {
  if (word == "ECHO") return set_switch(word, echo_, args);
  if (word == "USOS") return set_switch(word, settings_.usos, args);
  if (word == "EAS") return set_switch(word, eas_, args);
  if (word == "RXREV") return set_switch(word, settings_.rxrev, args);
  if (word == "VHF") return set_switch(word, settings_.vhf, args);
  if (word == "RBAUD") return set_number(word, settings_.rbaud, args, 45, 300);
  if (word == "HBAUD") return set_number(word, settings_.hbaud, args, 45, 9600);
  if (word == "DAYTIME") return set_daytime(args);
  // A mode name with arguments matches nothing here or below and ends at "?bad".
  for (size_t i = 0; i < kOpmodeNames.size(); ++i)
    if (word == kOpmodeNames[i] && args.empty()) {
      change_opmode(static_cast<Opmode>(i));
      return true;
    }
  if (word == "TC" && args.empty()) {  // clear what waits to be sent
    modem_.unkey();
    return true;
  }
  if (word == "L" && args.empty()) return true;  // lock the receive speed: nothing to lock here
  if (word == "X" && args.empty() && text_opmode()) {
    modem_.key(opmode_);
    command_mode_ = false;
    return false;
  }
  if (word == "FEC" && args.empty()) return key_amtor();
  // A modem that refuses has explained itself through tell(), so true leaves the controller in
  // command mode with a fresh prompt. Five or more characters of SELCAL fall through to "?bad".
  if (word == "ARQ" && !args.empty() && args.size() <= 4) return modem_.link_arq(args) ? key_amtor() : true;
  if (word == "R" && args.empty()) {
    // The transmitter stays keyed until the text ahead has gone out, as with 0x04 in
    // converse_byte().
    if (modem_.keyed()) modem_.end_transmission();  // after the text ahead of it
    command_mode_ = false;
    return false;
  }
  if (word == "C" && !args.empty() && opmode_ == Opmode::kPacket && link_ == Link::kNone) {
    // The link state and command_mode_ are set before connect(), which may call connected() or
    // disconnected() from inside. A failure there restores command mode and prompts by itself, so
    // returning false avoids a second prompt.
    link_ = Link::kConnecting;
    // Only the first word is the call: "C ABC V XYZ" asks for "ABC".
    link_call_ = args.substr(0, args.find(' '));
    command_mode_ = false;  // what is typed now is held for the link
    modem_.connect(link_call_);
    return false;
  }
  if (word == "D" && args.empty()) {
    if (link_ != Link::kNone) local_disconnect();
    return true;
  }
  emit("?bad\r\n");
  return true;
}

}  // namespace pk232
