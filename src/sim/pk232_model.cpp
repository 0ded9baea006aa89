// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "sim/pk232_model.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace sim {
namespace {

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

bool blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// The speed divides: 0.5 seconds at speed 2 is 250000 microseconds.
Time seconds(double s, double speed) { return Time(static_cast<long long>(s * 1e6 / speed)); }

}  // namespace

Pk232Model::Pk232Model(const Options& options)
    : options_(options), script_(options.seed, options.speed), packet_rng_(options.seed ^ 0x5EED) {
  if (options_.speed <= 0) options_.speed = 1.0;
  controller_.sign_on("\r\nPK-232 SIMULATOR READY\r\n");
}

// The PTT line is shared and can outlive this model, so a transmission still in progress must
// release it here.
Pk232Model::~Pk232Model() { unkey(); }

// ---- output -------------------------------------------------------------

// ---- time ---------------------------------------------------------------

Time Pk232Model::air_char_time(TextMode mode) const {
  switch (mode) {
    case TextMode::kBaudot: return seconds(kBaudotBits / settings_.rbaud, options_.speed);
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

Time Pk232Model::band_deadline() const {
  if (band_.empty()) return kNever;
  if (controller_.holds_received(now_)) return std::max(band_next_, controller_.quiet_until());
  return band_next_;
}

// Looking at the first packet event is enough, because each one is queued no earlier than those
// before it.
Time Pk232Model::deadline() const {
  Time next = std::min({transmit_deadline(), script_.deadline(), band_deadline()});
  if (!packet_events_.empty()) next = std::min(next, packet_events_.front().at);
  return next;
}

void Pk232Model::advance(Time now) {
  for (;;) {
    Time next = deadline();
    if (next > now) break;
    now_ = std::max(now_, next);
    if (transmit_deadline() <= now_) transmit_next();
    if (band_deadline() <= now_) band_next();
    if (!packet_events_.empty() && packet_events_.front().at <= now_) packet_event();
    if (script_.deadline() <= now_) {
      // The station waits while the frequency is busy, with the operator's
      // signal or its own text still going out.
      script_.advance(now_, keyed_ || !band_.empty());
      for (std::string& text : script_.take_transmissions()) {
        TextMode mode = receive_mode();
        BandText item{mode, {}, 0};
        if (mode == TextMode::kBaudot) {
          item.symbols = baudot::encode(text);
        } else {
          // Converted character by character as it arrives (band_next).
          item.symbols.assign(text.begin(), text.end());
        }
        if (band_.empty()) band_next_ = now_;
        band_.push_back(std::move(item));
      }
    }
  }
  now_ = std::max(now_, now);
}

// ---- the band -----------------------------------------------------------

TextMode Pk232Model::receive_mode() const {
  switch (controller_.opmode()) {
    case Opmode::kAscii: return TextMode::kAscii;
    case Opmode::kMorse: return TextMode::kMorse;
    case Opmode::kAmtor:
    case Opmode::kAlist: return TextMode::kAmtor;
    default: return TextMode::kBaudot;
  }
}

bool Pk232Model::hears(TextMode mode) const {
  return !keyed_ && controller_.text_opmode() && controller_.link() == Link::kNone && receive_mode() == mode;
}

void Pk232Model::band_next() {
  BandText& text = band_.front();
  uint8_t symbol = text.symbols[text.next++];
  // What arrives while the receiver is transmitting or tuned to another
  // mode is lost, as on the air.
  if (hears(text.mode)) {
    if (text.mode == TextMode::kBaudot) {
      decoder_.set_unshift_on_space(settings_.usos);
      // A reversed receiver reads every mark as a space.
      if (auto c = decoder_.decode(settings_.rxrev ? static_cast<uint8_t>(symbol ^ 0x1F) : symbol))
        controller_.received(std::string(1, *c));
    } else {
      char c = static_cast<char>(symbol);
      if (c == '\r' || c == '\n') {
        controller_.received(std::string(1, c));
      } else if (auto sent = on_air(text.mode, c)) {
        controller_.received(std::string(1, *sent));
      }
    }
  }
  band_next_ = now_ + air_char_time(text.mode);
  if (text.next >= text.symbols.size()) band_.pop_front();
}

// ---- the transmitter ----------------------------------------------------

void Pk232Model::key(Opmode mode) {
  if (!keyed_) {
    keyed_ = true;
    over_.clear();
    tx_ready_ = now_;
    if (options_.ptt) options_.ptt->keyed = true;
  }
  // Asked to transmit again before an earlier end of transmission has come
  // up: the controller stays on the air for what follows.
  std::erase(tx_buffer_, pk232::kReceiveChar);
  tx_mode_ = mode == Opmode::kAmtor ? TextMode::kAmtor : receive_mode();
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
  if (byte == pk232::kReceiveChar) {
    unkey();
    return;
  }
  auto sent = on_air(tx_mode_, static_cast<char>(byte));
  if (!sent) return;  // a character the mode has no code for takes no air time
  tx_ready_ = now_ + air_char_time(tx_mode_);
  over_.push_back(*sent);
  controller_.sent(*sent);
}

std::optional<char> Pk232Model::transmit(char c) {
  tx_buffer_.push_back(static_cast<uint8_t>(c));
  return on_air(tx_mode_, c);
}

// No ARQ partner answers on this band: ARQ keys the transmitter as FEC does.
bool Pk232Model::link_arq(const std::string& selcal) {
  (void)selcal;
  return true;
}

void Pk232Model::set_opmode(Opmode mode) {
  if (mode != Opmode::kPacket && !band_started_) {
    band_started_ = true;
    script_.start(now_);
  }
}

// ---- bytes from the computer --------------------------------------------

void Pk232Model::receive(uint8_t byte) { controller_.receive(byte, now_); }

// ---- packet -------------------------------------------------------------

void Pk232Model::connect(const std::string& call) {
  link_call_ = call;
  packet_events_.push_back({now_ + seconds(kConnectDelay, options_.speed), "", false});
}

void Pk232Model::packet_event() {
  PacketEvent event = packet_events_.front();
  packet_events_.pop_front();
  if (event.disconnect) {
    packet_events_.clear();
    controller_.disconnected("");
  } else if (controller_.link() == Link::kConnecting) {
    packet_connected();
  } else {
    controller_.received(event.text);
  }
}

// The station answers the link with a greeting; then the lines typed while
// it came up are sent (Controller::connected).
void Pk232Model::packet_connected() {
  static constexpr std::array<const char*, 4> kNames = {"ROSA", "TEO", "MILA", "BRAM"};
  static constexpr std::array<const char*, 4> kQths = {"HILLCREST", "BAYPORT", "ELMSTEAD", "DUNMORE"};
  std::string name = kNames[packet_rng_.between(0, kNames.size() - 1)];
  std::string qth = kQths[packet_rng_.between(0, kQths.size() - 1)];
  packet_events_.push_back({now_ + seconds(kPacketReplyDelay, options_.speed),
                            "HELLO FROM " + link_call_ + ", " + name + " IN " + qth + ". GO AHEAD.\r\n", false});
  controller_.connected();
}

void Pk232Model::send_line(const std::string& line) {
  Time at = std::max(now_, packet_events_.empty() ? now_ : packet_events_.back().at) +
            seconds(kPacketReplyDelay, options_.speed);
  std::string text = upper(line);
  if (text.find("73") != std::string::npos || text.find("BYE") != std::string::npos) {
    packet_events_.push_back({at, "73, THANKS FOR THE CONTACT.\r\n", false});
    packet_events_.push_back({at + seconds(1.0, options_.speed), "", true});
  } else if (!blank(text)) {
    packet_events_.push_back({at, "ROGER, COPIED: " + line + "\r\n", false});
  }
}

}  // namespace sim
