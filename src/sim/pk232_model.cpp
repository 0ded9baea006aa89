// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "sim/pk232_model.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace sim {
namespace {

constexpr uint8_t kCommandChar = 0x03;
// In tx_buffer_ this marks the end of a transmission, so the transmitter drops only after the text
// queued ahead of it.
constexpr uint8_t kReceiveChar = 0x04;

// In the order of Opmode: change_opmode() and run() convert between index and enum by a plain
// cast.
constexpr std::array<const char*, 6> kOpmodeNames = {"BAUDOT", "ASCII", "MORSE", "AMTOR", "ALIST", "PACKET"};

// Seconds per character on the air, at speed 1.
constexpr double kAsciiChar = 10.0 / 110.0;  // 110 baud, ten bits
constexpr double kMorseChar = 0.5;  // about 20 words a minute
constexpr double kAmtorChar = 0.14;  // FEC: every character twice at 100 baud
constexpr double kBaudotBits = 7.5;  // start, five data, one and a half stop

// Packet link: the other side's timing.
constexpr double kConnectDelay = 2.0;
constexpr double kPacketReplyDelay = 1.5;

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string trim(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

bool printable(uint8_t byte) { return byte >= 32 && byte < 127; }

// The speed divides: 0.5 seconds at speed 2 is 250000 microseconds.
Time seconds(double s, double speed) { return Time(static_cast<long long>(s * 1e6 / speed)); }

}  // namespace

Pk232Model::Pk232Model(const Options& options)
    : options_(options), script_(options.seed, options.speed), packet_rng_(options.seed ^ 0x5EED) {
  // seconds() divides by this value, so zero or a negative speed becomes real time.
  if (options_.speed <= 0) options_.speed = 1.0;
  emit("\r\nPK-232 SIMULATOR READY\r\n");
  prompt();
}

// The PTT line is shared and can outlive this model, so a transmission still in progress must
// release it here.
Pk232Model::~Pk232Model() { unkey(); }

// ---- output -------------------------------------------------------------

std::optional<uint8_t> Pk232Model::next_output() {
  if (output_.empty()) return std::nullopt;
  uint8_t byte = output_.front();
  output_.pop_front();
  return byte;
}

// Bytes that fail the filter vanish silently, so callers may pass on any text.
void Pk232Model::emit(const std::string& text) {
  for (char c : text) {
    auto byte = static_cast<uint8_t>(c);
    // Only printable text and the three controls a terminal shows plainly.
    if (printable(byte) || byte == '\r' || byte == '\n' || byte == '\a') output_.push_back(byte);
  }
}

void Pk232Model::emit_char(char c) { emit(c == '\r' ? std::string("\r\n") : std::string(1, c)); }

// ---- time ---------------------------------------------------------------

Time Pk232Model::air_char_time(TextMode mode) const {
  // Baudot alone follows a setting: RBAUD 45 gives 7.5 / 45, or 166666 microseconds a character,
  // and RBAUD 300 gives 25000.
  switch (mode) {
    case TextMode::kBaudot: return seconds(kBaudotBits / rbaud_, options_.speed);
    case TextMode::kAscii: return seconds(kAsciiChar, options_.speed);
    case TextMode::kMorse: return seconds(kMorseChar, options_.speed);
    case TextMode::kAmtor: return seconds(kAmtorChar, options_.speed);
  }
  return seconds(kAsciiChar, options_.speed);
}

// tx_ready_ may lie far in the past when the buffer has run dry; text typed after such a pause is
// due now, not at that old time.
Time Pk232Model::transmit_deadline() const {
  if (!keyed_ || tx_buffer_.empty()) return kNever;
  return std::max(tx_ready_, now_);
}

// With the last command byte at 10.0 s and the next character due at 10.2 s, the answer is 11.0 s.
// Leaving command mode ends the hold at once.
Time Pk232Model::band_deadline() const {
  if (band_.empty()) return kNever;
  if (command_mode_ && now_ < command_quiet_at_) return std::max(band_next_, command_quiet_at_);
  return band_next_;
}

// Looking at the first packet event is enough, because each one is queued no earlier than those
// before it.
Time Pk232Model::deadline() const {
  Time next = std::min({transmit_deadline(), script_.deadline(), band_deadline()});
  if (!packet_events_.empty()) next = std::min(next, packet_events_.front().at);
  return next;
}

// Steps from one due event to the next, so that each handler sees now_ at its own event's time and
// can schedule from it. One round may serve several sources that are due together.
void Pk232Model::advance(Time now) {
  for (;;) {
    Time next = deadline();
    if (next > now) break;
    now_ = std::max(now_, next);
    if (transmit_deadline() <= now_) transmit_next();
    if (band_deadline() <= now_) band_next();
    if (!packet_events_.empty() && packet_events_.front().at <= now_) {
      // Copied and removed before it is acted on, since disconnect() clears the queue and
      // packet_connected() adds to it.
      PacketEvent event = packet_events_.front();
      packet_events_.pop_front();
      // While the link is connecting, the event queued by the C command stands for the answer to
      // the call, and its text is empty.
      if (event.disconnect) {
        disconnect(true);
      } else if (link_ == Link::kConnecting) {
        packet_connected();
      } else {
        emit(event.text);
      }
    }
    if (script_.deadline() <= now_) {
      // The station waits while the frequency is busy, with the operator's
      // signal or its own text still going out.
      script_.advance(now_, keyed_ || !band_.empty());
      for (std::string& text : script_.take_transmissions()) {
        // The mode is fixed when the station starts its text. If the operator changes mode
        // halfway, the rest still runs its course but is not heard.
        TextMode mode = receive_mode();
        BandText item{mode, {}, 0};
        if (mode == TextMode::kBaudot) {
          item.symbols = baudot::encode(text);
        } else {
          // Converted character by character as it arrives (band_next).
          item.symbols.assign(text.begin(), text.end());
        }
        // Only a silent band starts at once; otherwise band_next_ belongs to the text still going
        // out and must not be moved.
        if (band_.empty()) band_next_ = now_;
        band_.push_back(std::move(item));
      }
    }
  }
  now_ = std::max(now_, now);
}

// ---- the band -----------------------------------------------------------

TextMode Pk232Model::receive_mode() const {
  // ALIST listens to AMTOR. The default also covers PACKET, where hears() rejects all band text
  // whatever mode is returned here.
  switch (opmode_) {
    case Opmode::kAscii: return TextMode::kAscii;
    case Opmode::kMorse: return TextMode::kMorse;
    case Opmode::kAmtor:
    case Opmode::kAlist: return TextMode::kAmtor;
    default: return TextMode::kBaudot;
  }
}

bool Pk232Model::hears(TextMode mode) const {
  return !keyed_ && text_opmode() && link_ == Link::kNone && receive_mode() == mode;
}

// Uses up one symbol whether or not it is heard, so a text takes its full time on the air. Needs a
// band_ that is not empty, which band_deadline() ensures by returning kNever otherwise.
void Pk232Model::band_next() {
  BandText& text = band_.front();
  uint8_t symbol = text.symbols[text.next++];
  // What arrives while the receiver is transmitting or tuned to another
  // mode is lost, as on the air.
  if (hears(text.mode)) {
    if (text.mode == TextMode::kBaudot) {
      // Set for each symbol, so a USOS command takes effect in the middle of a text. The sender
      // relies on unshift-on-space: with USOS off, "5 K" shows as "5 (".
      decoder_.set_unshift_on_space(usos_);
      // A reversed receiver reads every mark as a space.
      if (auto c = decoder_.decode(rxrev_ ? static_cast<uint8_t>(symbol ^ 0x1F) : symbol)) emit(std::string(1, *c));
    } else {
      char c = static_cast<char>(symbol);
      // Handled apart from on_air(), which would drop the line feed.
      if (c == '\r' || c == '\n') {
        emit(std::string(1, c));
      } else if (auto sent = on_air(text.mode, c)) {
        emit(std::string(1, *sent));
      }
    }
  }
  // Counting from now_ makes text held back during commands resume at its normal pace instead of
  // arriving in a burst.
  band_next_ = now_ + air_char_time(text.mode);
  // `text` refers to the front of band_, so the removal has to come last.
  if (text.next >= text.symbols.size()) band_.pop_front();
}

// ---- the transmitter ----------------------------------------------------

void Pk232Model::key(TextMode mode) {
  // Only the first keying opens a new over; keying again while on the air adds to the same one.
  if (!keyed_) {
    keyed_ = true;
    over_.clear();
    tx_ready_ = now_;
    if (options_.ptt) options_.ptt->keyed = true;
  }
  // Asked to transmit again before an earlier end of transmission has come
  // up: the controller stays on the air for what follows.
  std::erase(tx_buffer_, kReceiveChar);
  // Text still in the buffer goes out in the new mode too.
  tx_mode_ = mode;
  command_mode_ = false;
}

// Drops whatever has not been sent, then hands the script only what really went on the air.
// Calling it while receiving just empties the buffer, so callers need not check first.
void Pk232Model::unkey() {
  tx_buffer_.clear();
  if (!keyed_) return;
  keyed_ = false;
  if (options_.ptt) options_.ptt->keyed = false;
  script_.operator_over(over_, now_);
  over_.clear();
}

void Pk232Model::transmit_next() {
  uint8_t byte = tx_buffer_.front();
  tx_buffer_.pop_front();
  // Reached only once tx_ready_ has passed, so the last character gets its full air time before
  // the transmitter drops.
  if (byte == kReceiveChar) {
    unkey();
    return;
  }
  auto sent = on_air(tx_mode_, static_cast<char>(byte));
  if (!sent) return;  // a character the mode has no code for takes no air time
  tx_ready_ = now_ + air_char_time(tx_mode_);
  over_.push_back(*sent);
  // With EAS on, the echo appears as each character is sent; with it off, converse_byte() has
  // already echoed it on arrival.
  if (eas_) emit_char(*sent);
}

// ---- bytes from the computer --------------------------------------------

void Pk232Model::receive(uint8_t byte) {
  // Tested before the mode, so it works in the middle of a transmission too. The transmitter stays
  // keyed and goes on sending its buffer while commands are typed.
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
  // The band's text waits while the computer is giving commands, so that it
  // never runs into their answers.
  if (command_mode_) command_quiet_at_ = now_ + kCommandSettle;
}

void Pk232Model::command_byte(uint8_t byte) {
  // Only CR ends a command. A line feed after it matches no branch and is ignored.
  if (byte == '\r') {
    std::string line = command_line_;
    command_line_.clear();
    execute(line);
  } else if (byte == 0x08 || byte == 0x7F) {
    // Rubbed out without an echo: the controller sends no backspaces.
    if (!command_line_.empty()) command_line_.pop_back();
  } else if (printable(byte) && command_line_.size() < kLongestCommand) {
    // Characters past kLongestCommand are neither stored nor echoed.
    command_line_.push_back(static_cast<char>(byte));
    if (echo_) emit(std::string(1, static_cast<char>(byte)));
  }
}

void Pk232Model::converse_byte(uint8_t byte) {
  if (keyed_) {
    // Other control characters, line feed included, never reach the buffer.
    if (byte != kReceiveChar && byte != '\r' && !printable(byte)) return;
    tx_buffer_.push_back(byte);
    if (!eas_ && byte != kReceiveChar)
      if (auto sent = on_air(tx_mode_, static_cast<char>(byte))) emit_char(*sent);
    return;
  }
  if (opmode_ == Opmode::kPacket && link_ != Link::kNone) {
    // Packet text goes out by whole lines. Those finished before the link is up wait for
    // packet_connected().
    if (byte == '\r') {
      if (link_ == Link::kConnected) packet_line_sent(packet_line_);
      else packet_waiting_.push_back(packet_line_);
      packet_line_.clear();
    } else if (printable(byte) && packet_line_.size() < kLongestCommand) {
      packet_line_.push_back(static_cast<char>(byte));
    }
  }
  // Otherwise the controller is receiving, and text has nowhere to go.
}

// ---- commands -----------------------------------------------------------

void Pk232Model::execute(const std::string& line) {
  // Ends the echoed line before any answer. "rbaud 75" then gives "RBAUD was 45" and a new prompt,
  // with the word and argument in upper case.
  emit("\r\n");
  std::string text = upper(trim(line));
  if (text.empty()) {
    prompt();
    return;
  }
  size_t space = text.find(' ');
  std::string word = text.substr(0, space);
  std::string args = space == std::string::npos ? "" : trim(text.substr(space + 1));
  // A command that leaves command mode returns false and gets no prompt, since the next bytes are
  // text.
  if (run(word, args)) prompt();
}

// Reports the old value before changing it. The result is always true, so that run() can return it
// directly and the prompt follows.
bool Pk232Model::set_switch(const std::string& name, bool& value, const std::string& args) {
  if (args.empty()) {
    emit(name + (value ? " ON" : " OFF") + "\r\n");
  } else if (args == "ON" || args == "OFF") {
    emit(name + " was " + (value ? "ON" : "OFF") + "\r\n");
    value = args == "ON";
  } else {
    emit("?bad\r\n");
  }
  return true;
}

bool Pk232Model::set_number(const std::string& name, int& value, const std::string& args, int low, int high) {
  if (args.empty()) {
    emit(name + " " + std::to_string(value) + "\r\n");
    return true;
  }
  // Five digits at most keep std::stoi within an int. Anything else becomes -1, which is below the
  // lower limits run() passes and so is refused.
  bool digits = args.size() <= 5 && std::all_of(args.begin(), args.end(),
                                                [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  int number = digits ? std::stoi(args) : -1;
  if (number < low || number > high) {
    emit("?bad\r\n");
    return true;
  }
  emit(name + " was " + std::to_string(value) + "\r\n");
  value = number;
  return true;
}

void Pk232Model::change_opmode(Opmode mode) {
  // Ends the transmission under the old mode first, so the script receives the finished over.
  unkey();
  // No prompt from disconnect() here, because execute() prints one when the command is done.
  if (mode != Opmode::kPacket && link_ != Link::kNone) disconnect(false);
  emit(std::string("OPMODE was ") + kOpmodeNames[static_cast<int>(opmode_)] + "\r\n");
  opmode_ = mode;
  // The script starts once only; later mode changes leave the station where it is in its contact.
  if (text_opmode() && !band_started_) {
    band_started_ = true;
    script_.start(now_);
  }
}

bool Pk232Model::run(const std::string& word, const std::string& args) {
  if (word == "ECHO") return set_switch(word, echo_, args);
  if (word == "USOS") return set_switch(word, usos_, args);
  if (word == "EAS") return set_switch(word, eas_, args);
  if (word == "RXREV") return set_switch(word, rxrev_, args);
  if (word == "VHF") return set_switch(word, vhf_, args);
  // The lower limit also keeps rbaud_ from being zero, by which air_char_time() divides.
  if (word == "RBAUD") return set_number(word, rbaud_, args, 45, 300);
  if (word == "HBAUD") return set_number(word, hbaud_, args, 45, 9600);
  if (word == "DAYTIME") {
    // Ten digits are checked as digits only, not as a real date, and the stored text does not
    // advance with the clock.
    bool valid = args.size() == 10 && std::all_of(args.begin(), args.end(),
                                                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    if (args.empty()) {
      emit("DAYTIME " + daytime_ + "\r\n");
    } else if (valid) {
      emit("DAYTIME was " + daytime_ + "\r\n");
      daytime_ = args;
    } else {
      emit("?bad\r\n");
    }
    return true;
  }
  // A mode name followed by an argument matches nothing here and ends in "?bad".
  for (size_t i = 0; i < kOpmodeNames.size(); ++i)
    if (word == kOpmodeNames[i] && args.empty()) {
      change_opmode(static_cast<Opmode>(i));
      return true;
    }
  // Takes the transmitter off the air as well, and what was already sent counts as a finished
  // over.
  if (word == "TC" && args.empty()) {  // clear what waits to be sent
    unkey();
    return true;
  }
  if (word == "L" && args.empty()) return true;  // lock the receive speed: nothing to lock here
  if (word == "X" && args.empty() && text_opmode()) {
    key(receive_mode());
    return false;
  }
  if ((word == "FEC" && args.empty()) || (word == "ARQ" && !args.empty() && args.size() <= 4)) {
    // No ARQ partner answers on this band: ARQ keys the transmitter as FEC does.
    if (opmode_ != Opmode::kAmtor && opmode_ != Opmode::kAlist) opmode_ = Opmode::kAmtor;
    key(TextMode::kAmtor);
    return false;
  }
  if (word == "R" && args.empty()) {
    if (keyed_) tx_buffer_.push_back(kReceiveChar);  // after the text ahead of it
    // Without a transmission to end, R simply leaves the prompt, so held band text shows again
    // without the settling time.
    command_mode_ = false;
    return false;
  }
  if (word == "C" && !args.empty() && opmode_ == Opmode::kPacket && link_ == Link::kNone) {
    link_ = Link::kConnecting;
    // Only the first word is the call: "C ABC VIA XYZ" connects to ABC.
    link_call_ = args.substr(0, args.find(' '));
    packet_events_.push_back({now_ + seconds(kConnectDelay, options_.speed), "", false});
    command_mode_ = false;  // what is typed now is held for the link
    return false;
  }
  if (word == "D" && args.empty()) {
    if (link_ != Link::kNone) disconnect(false);
    return true;
  }
  emit("?bad\r\n");
  return true;
}

// ---- packet -------------------------------------------------------------

void Pk232Model::packet_connected() {
  static constexpr std::array<const char*, 4> kNames = {"ROSA", "TEO", "MILA", "BRAM"};
  static constexpr std::array<const char*, 4> kQths = {"HILLCREST", "BAYPORT", "ELMSTEAD", "DUNMORE"};
  link_ = Link::kConnected;
  command_mode_ = false;
  emit("\r\n*** CONNECTED to " + link_call_ + "\r\n");
  std::string name = kNames[packet_rng_.between(0, kNames.size() - 1)];
  std::string qth = kQths[packet_rng_.between(0, kQths.size() - 1)];
  // Queued before the waiting lines are handled, so that their replies fall in behind the
  // greeting.
  packet_events_.push_back({now_ + seconds(kPacketReplyDelay, options_.speed),
                            "HELLO FROM " + link_call_ + ", " + name + " IN " + qth + ". GO AHEAD.\r\n", false});
  std::vector<std::string> waiting;
  waiting.swap(packet_waiting_);
  for (const std::string& line : waiting) packet_line_sent(line);
}

void Pk232Model::packet_line_sent(const std::string& line) {
  // Each reply comes one delay after the last event queued. At speed 1, a link up at 2.0 s greets
  // at 3.5 s, and the first waiting line is answered at 5.0 s.
  Time at = std::max(now_, packet_events_.empty() ? now_ : packet_events_.back().at) +
            seconds(kPacketReplyDelay, options_.speed);
  std::string text = upper(line);
  // Matches anywhere in the line, in either case. Replies to lines sent after this are queued
  // behind the disconnect and are cleared by it.
  if (text.find("73") != std::string::npos || text.find("BYE") != std::string::npos) {
    packet_events_.push_back({at, "73, THANKS FOR THE CONTACT.\r\n", false});
    packet_events_.push_back({at + seconds(1.0, options_.speed), "", true});
  } else if (!trim(text).empty()) {
    // Repeats the line as typed, not in upper case. A blank line gets no reply.
    packet_events_.push_back({at, "ROGER, COPIED: " + line + "\r\n", false});
  }
}

// `prompt_after` is true when the other station ends the link: no command is running then, so this
// must restore command mode and print the prompt itself.
void Pk232Model::disconnect(bool prompt_after) {
  // Read before link_ is reset, as it decides whether there is a disconnection to announce.
  bool was_up = link_ != Link::kNone;
  link_ = Link::kNone;
  link_call_.clear();
  packet_line_.clear();
  packet_waiting_.clear();
  // Also cancels a connection still being set up, whose pending event would otherwise come due
  // without a link.
  packet_events_.clear();
  if (was_up) emit(prompt_after ? "\r\n*** DISCONNECTED\r\n" : "*** DISCONNECTED\r\n");
  if (prompt_after) {
    command_mode_ = true;
    command_line_.clear();
    prompt();
  }
}

}  // namespace sim
