// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "lines/telnet_com_port.h"

namespace lines {
namespace {

// RFC 2217's codes for the settings.
uint8_t parity_code(char parity) {
  switch (parity) {
    case 'O': return 2;
    case 'E': return 3;
    case 'M': return 4;
    case 'S': return 5;
    default: return 1;  // none
  }
}

enum : uint8_t { kNoFlowControl = 1, kDtrOn = 8, kDtrOff = 9, kRtsOn = 11, kRtsOff = 12 };

}  // namespace

int TelnetComPort::slot_of(uint8_t option) {
  switch (option) {
    case kBinary: return kBinarySlot;
    case kSuppressGoAhead: return kSgaSlot;
    case kComPort: return kComPortSlot;
    default: return -1;
  }
}

// Resets what belongs to one connection but keeps the stored settings and outputs. With the sent
// flags cleared, the next send_settings() sends them all. The modem inputs read as on until the
// server reports its own.
void TelnetComPort::start_plain() {
  out_.clear();
  parse_ = Parse::kData;
  sub_len_ = 0;
  for (State& s : local_) s = State::kNo;
  for (State& s : remote_) s = State::kNo;
  refused_ = speed_confirmed_ = sent_settings_ = sent_outputs_ = false;
  modem_inputs_ = kModemCts | kModemDsr | kModemDcd;
  // No COM-PORT-OPTION is offered on a plain connection, so it counts as refused from the
  // beginning; start() takes this back before making its offers.
  refused_ = true;
}

void TelnetComPort::start() {
  start_plain();
  refused_ = false;
  command(kWill, kComPort);
  // Marks the offer as already made, so that negotiate() takes the server's DO as the answer and
  // does not send WILL again.
  local_[kComPortSlot] = State::kWantYes;
  command(kWill, kBinary);
  local_[kBinarySlot] = State::kWantYes;
  command(kDo, kBinary);
  remote_[kBinarySlot] = State::kWantYes;
}

void TelnetComPort::command(uint8_t verb, uint8_t option) {
  out_ += static_cast<char>(kIac);
  out_ += static_cast<char>(verb);
  out_ += static_cast<char>(option);
}

// The parse state outlives the call, so a command split between two blocks is still recognised.
// Each input byte yields at most one data byte, so `data` needs room for no more than n.
size_t TelnetComPort::receive(const uint8_t* bytes, size_t n, uint8_t* data) {
  size_t count = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    switch (parse_) {
      case Parse::kData:
        if (b == kIac) parse_ = Parse::kIac;
        else data[count++] = b;
        break;
      case Parse::kIac:
        if (b == kIac) {
          data[count++] = b;  // a doubled IAC is one data byte
          parse_ = Parse::kData;
        } else if (b == kSb) {
          sub_len_ = 0;
          parse_ = Parse::kSub;
        } else if (b >= kWill) {
          verb_ = b;
          parse_ = Parse::kOption;
        } else {
          parse_ = Parse::kData;  // NOP, GA and the other two-byte commands mean nothing here
        }
        break;
      case Parse::kOption:
        negotiate(verb_, b);
        parse_ = Parse::kData;
        break;
      case Parse::kSub:
        // Bytes beyond kSubMax are dropped, but parsing goes on to the closing IAC, so the excess
        // does not leak into the data.
        if (b == kIac) parse_ = Parse::kSubIac;
        else if (sub_len_ < kSubMax) sub_[sub_len_++] = b;
        break;
      case Parse::kSubIac:
        if (b == kIac) {
          if (sub_len_ < kSubMax) sub_[sub_len_++] = b;
          parse_ = Parse::kSub;
        } else {
          // SE ends it; anything else is a server's mistake that ends it too.
          subnegotiation();
          parse_ = b == kSe ? Parse::kData : Parse::kIac;
          // At i = 0 the unsigned index wraps, and the loop's increment brings it back to 0.
          if (parse_ == Parse::kIac) --i;  // the byte is read again as a command
        }
        break;
    }
  }
  return count;
}

// RFC 1143's rules, for the three options this client knows: agree once,
// answer a refusal of our own request with nothing, refuse what we do not
// know. Nothing is answered twice, so no two sides can loop.
void TelnetComPort::negotiate(uint8_t verb, uint8_t option) {
  const int slot = slot_of(option);
  const bool ours = verb == kDo || verb == kDont;  // about what the client performs
  // Suppress-go-ahead is accepted only as something the server does; a DO for it is refused like
  // an unknown option. WONT and DONT get no answer here, as nothing was agreed.
  if (slot < 0 || (ours && slot == kSgaSlot)) {
    if (verb == kDo) command(kWont, option);
    if (verb == kWill) command(kDont, option);
    return;
  }
  State& state = ours ? local_[slot] : remote_[slot];
  const bool yes = verb == kDo || verb == kWill;
  if (yes) {
    // Only an unasked request is answered. After our WILL the state is kWantYes, so the server's
    // DO moves it to kYes silently.
    if (state == State::kNo) command(ours ? kWill : kDo, option);
    state = State::kYes;
    // Settings stored before the option was agreed go out now. A repeated DO sends nothing more
    // unless something changed.
    if (ours && slot == kComPortSlot) send_settings();
  } else {
    // Withdrawing an agreed option is acknowledged once; in kWantYes the refusal is itself the
    // answer to our request.
    if (state == State::kYes) command(ours ? kWont : kDont, option);
    state = State::kNo;
    if (ours && slot == kComPortSlot) refused_ = true;
  }
}

void TelnetComPort::subnegotiation() {
  // The option and command bytes must both be there before sub_[1] is read.
  if (sub_len_ < 2 || sub_[0] != kComPort) return;
  const uint8_t what = sub_[1];
  // Any reply to the speed command counts; the speed it carries is not compared with the one
  // asked.
  if (what == kServerOffset + kSetBaudRate) speed_confirmed_ = true;
  // The low four bits flag changes, not levels, and are masked off: 0xB1 becomes 0xB0, which is
  // CTS, DSR and DCD on.
  if (what == kServerOffset + kNotifyModemState && sub_len_ >= 3) modem_inputs_ = sub_[2] & 0xF0;
}

void TelnetComPort::send_sub(uint8_t command, const uint8_t* value, size_t length) {
  out_ += static_cast<char>(kIac);
  out_ += static_cast<char>(kSb);
  out_ += static_cast<char>(kComPort);
  out_ += static_cast<char>(command);
  for (size_t i = 0; i < length; ++i) {
    out_ += static_cast<char>(value[i]);
    // A value byte equal to IAC is doubled, or the server would take it for the start of a
    // command.
    if (value[i] == kIac) out_ += static_cast<char>(kIac);
  }
  out_ += static_cast<char>(kIac);
  out_ += static_cast<char>(kSe);
}

// Only what differs from what this connection's server was last sent.
void TelnetComPort::send_settings() {
  // Until the option is agreed the values just stay stored; negotiate() calls here again when the
  // server's DO arrives.
  if (!com_port_on()) return;
  if (have_settings_) {
    const LineSettings& s = settings_;
    if (!sent_settings_ || s.baud != sent_.baud) {
      const uint32_t baud = static_cast<uint32_t>(s.baud);
      // The speed goes high byte first: 9600 is 0x2580, sent as 0, 0, 0x25, 0x80.
      const uint8_t value[4] = {static_cast<uint8_t>(baud >> 24), static_cast<uint8_t>(baud >> 16),
                                static_cast<uint8_t>(baud >> 8), static_cast<uint8_t>(baud)};
      send_sub(kSetBaudRate, value, 4);
    }
    if (!sent_settings_ || s.data_bits != sent_.data_bits) {
      const uint8_t value = static_cast<uint8_t>(s.data_bits);
      send_sub(kSetDataSize, &value, 1);
    }
    if (!sent_settings_ || s.parity != sent_.parity) {
      const uint8_t value = parity_code(s.parity);
      send_sub(kSetParity, &value, 1);
    }
    if (!sent_settings_ || s.stop_bits != sent_.stop_bits) {
      const uint8_t value = s.stop_bits == 2 ? 2 : 1;
      send_sub(kSetStopSize, &value, 1);
    }
    // Flow control is turned off once per connection, along with the first settings.
    if (!sent_settings_) {
      const uint8_t value = kNoFlowControl;
      send_sub(kSetControl, &value, 1);
    }
    sent_ = s;
    sent_settings_ = true;
  }
  if (have_outputs_) {
    // DTR and RTS are compared separately, so changing one does not send the other again.
    if (!sent_outputs_ || dtr_ != sent_dtr_) {
      const uint8_t value = dtr_ ? kDtrOn : kDtrOff;
      send_sub(kSetControl, &value, 1);
    }
    if (!sent_outputs_ || rts_ != sent_rts_) {
      const uint8_t value = rts_ ? kRtsOn : kRtsOff;
      send_sub(kSetControl, &value, 1);
    }
    sent_dtr_ = dtr_;
    sent_rts_ = rts_;
    sent_outputs_ = true;
  }
}

void TelnetComPort::send_data(uint8_t byte) {
  out_ += static_cast<char>(byte);
  if (byte == kIac) out_ += static_cast<char>(kIac);
}

// Stored first, so a call made before the option is agreed is not lost.
void TelnetComPort::set_line(const LineSettings& settings) {
  settings_ = settings;
  have_settings_ = true;
  send_settings();
}

void TelnetComPort::set_modem_outputs(bool dtr, bool rts) {
  dtr_ = dtr;
  rts_ = rts;
  have_outputs_ = true;
  send_settings();
}

}  // namespace lines
