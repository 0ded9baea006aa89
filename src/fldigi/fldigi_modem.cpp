// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "fldigi/fldigi_modem.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "fldigi/timing.h"
#include "host/time_scale.h"

namespace fldigi {
namespace {

using pk232::Opmode;

bool all_digits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

const char* type_name(Value::Type type) {
  switch (type) {
    case Value::Type::kString: return "a string";
    case Value::Type::kInt: return "a number";
    case Value::Type::kBool: return "a truth value";
    case Value::Type::kDouble: return "a real number";
    case Value::Type::kBase64: return "bytes";
    case Value::Type::kNil: return "nil";
    default: return "an array or struct";
  }
}

// fldigi's text as the PK-232 gives it: CR LF line ends, printable ASCII.
std::string as_controller_text(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += "\r\n";
    else if (c >= 32 && c < 127) out += c;
  }
  return out;
}

}  // namespace

bool parse_address(const std::string& text, Options& options, std::string& error) {
  if (text.empty()) return true;
  const size_t colon = text.rfind(':');
  const std::string host = text.substr(0, colon);
  const std::string port = colon == std::string::npos ? "" : text.substr(colon + 1);
  if (host.empty() || (colon != std::string::npos &&
                       (!all_digits(port) || port.size() > 5 || std::stol(port) > 65535 || std::stol(port) == 0))) {
    error = "expected HOST[:PORT], not " + text;
    return false;
  }
  options.host = host;
  if (!port.empty()) options.port = port;
  return true;
}

FldigiModem::FldigiModem(Options options, pk232::ModemEvents& events)
    : options_(std::move(options)),
      events_(events),
      connection_(options_.host, options_.port, [this](const std::string& why) { lost(why); }) {}

FldigiModem::~FldigiModem() {
  if (registered_) host::remove_event_source(this);
}

// ---- the connection ---------------------------------------------------------

bool FldigiModem::open(std::string& error) {
  if (!connection_.connect(error)) return false;
  host::add_event_source(this);
  registered_ = true;
  start_connection();
  return true;
}

std::string FldigiModem::waiting_for() const {
  return phase_ == Phase::kOpening ? "fldigi at " + connection_.where() : std::string();
}

// The line is up once fldigi has answered as fldigi: its name, then its
// receive text (what it decoded before is not VESKA's).
void FldigiModem::start_connection() {
  call("fldigi.name_version", {}, [this](const Answer& answer) {
    if (answer.fault || answer.value.type != Value::Type::kString) {
      connection_.close();
      return lost(connection_.where() + " answers fldigi.name_version with " +
                  (answer.fault ? "a fault" : type_name(answer.value.type)) + ": is it fldigi?");
    }
  });
  call("rx.get_data", {}, [this](const Answer& answer) {
    if (answer.fault || answer.value.type != Value::Type::kBase64) {
      connection_.close();
      return lost(connection_.where() + " answers rx.get_data with " +
                  (answer.fault ? "a fault" : type_name(answer.value.type)) + ": is it fldigi?");
    }
    if (ever_up_) take_received(answer);  // decoded while the line was down
    came_up();
  });
}

void FldigiModem::came_up() {
  phase_ = Phase::kUp;
  ever_up_ = true;
  fault_.clear();
  // fldigi may have been restarted: it is told again what it is to be.
  fldigi_modem_.clear();
  reverse_sent_ = false;
  if (opmode_) select_modem(*opmode_);
  apply(settings_);
  if (keyed_) {
    // The transmission was lost with the connection.
    keyed_ = ending_ = false;
    pending_text_.clear();
  }
  next_receive_poll_ = Clock::now();
}

void FldigiModem::lost(const std::string& why) {
  phase_ = Phase::kDown;
  // A name that cannot be looked up at the start is told as a wrong
  // address is: the address and the resolver's words.
  fault_ = !ever_up_ && connection_.unresolved() ? why : "fldigi at " + why;
  if (!ever_up_ && !connection_.unresolved()) {
    fault_ +=
        "\nveska: start fldigi first (its XML-RPC server listens on port 7362 unless"
        " --xmlrpc-server-port says otherwise), then VESKA";
  }
  keyed_ = ending_ = false;
  pending_text_.clear();
  retry_at_ = Clock::now() + host::scaled(timing::kRetry);
}

// ---- the poll loop ----------------------------------------------------------

void FldigiModem::on_ready(short revents) { connection_.on_ready(revents); }

Clock::time_point FldigiModem::deadline() const {
  if (phase_ == Phase::kDown) return ever_up_ ? retry_at_ : Clock::time_point::max();
  Clock::time_point next = connection_.deadline();
  if (phase_ == Phase::kUp && !connection_.busy()) {
    next = std::min(next, next_receive_poll_);
    if (keyed_) next = std::min(next, next_transmit_poll_);
  }
  return next;
}

void FldigiModem::on_deadline(Clock::time_point now) {
  if (phase_ == Phase::kDown) {
    if (!ever_up_ || now < retry_at_) return;
    std::string error;
    phase_ = Phase::kOpening;
    if (connection_.connect(error)) {
      start_connection();
    } else {
      lost(error);
    }
    return;
  }
  connection_.on_deadline(now);
  if (phase_ == Phase::kUp && !connection_.busy()) ask_fldigi(now);
}

// The calls that follow fldigi: its receive text always, the echo and its
// transmit state while keyed.
void FldigiModem::ask_fldigi(Clock::time_point now) {
  // While the computer has not taken what came before (a dialogue is open)
  // fldigi keeps its decoded text: it is asked for it afterwards.
  if (now >= next_receive_poll_) {
    next_receive_poll_ = now + timing::kReceivePoll;
    if (events_.output_waiting() < kMostPending)
      call("rx.get_data", {}, [this](const Answer& answer) { take_received(answer); });
  }
  if (keyed_ && now >= next_transmit_poll_) {
    next_transmit_poll_ = now + timing::kTransmitPoll;
    call("tx.get_data", {}, [this](const Answer& answer) { take_sent(answer); });
    call("main.get_trx_state", {}, [this, now](const Answer& answer) { take_trx_state(answer, now); });
  }
}

void FldigiModem::call(const char* method, const std::vector<Value>& params, Connection::Done done) {
  if (phase_ == Phase::kDown) return;
  connection_.call(method, params, [this, method, done = std::move(done)](const Answer& answer) {
    if (answer.fault && !told_wrong_type_) {
      told_wrong_type_ = true;
      events_.tell(std::string("fldigi refused ") + method + ": " + answer.value.text.substr(0, 40));
    }
    if (done) done(answer);
    flush_text();
  });
}

bool FldigiModem::expect(const Answer& answer, Value::Type type, const char* method) {
  if (answer.fault) return false;
  if (answer.value.type == type) return true;
  if (!told_wrong_type_) {
    told_wrong_type_ = true;
    events_.tell(std::string("fldigi answers ") + method + " with " + type_name(answer.value.type));
  }
  return false;
}

void FldigiModem::take_received(const Answer& answer) {
  if (!expect(answer, Value::Type::kBase64, "rx.get_data")) return;
  std::string text = as_controller_text(answer.value.text);
  if (!text.empty()) events_.received(text);
}

void FldigiModem::take_sent(const Answer& answer) {
  if (!keyed_ || !expect(answer, Value::Type::kBase64, "tx.get_data")) return;
  for (char c : answer.value.text) {
    if (c == '\n') events_.sent('\r');
    else if (c >= 32 && c < 127) events_.sent(c);
  }
}

// Back to receive once fldigi is: after it was seen transmitting, or a
// while after the end was asked for (a short text may go out between two
// looks).
void FldigiModem::take_trx_state(const Answer& answer, Clock::time_point asked) {
  if (!keyed_ || !expect(answer, Value::Type::kString, "main.get_trx_state")) return;
  if (answer.value.text == "TX") seen_transmitting_ = true;
  if (!ending_ || answer.value.text != "RX") return;
  if (seen_transmitting_ || asked - end_asked_ > host::scaled(timing::kAnswerTimeout)) {
    // What went out last, for the echo.
    call("tx.get_data", {}, [this](const Answer& last) {
      take_sent(last);
      keyed_ = ending_ = false;
    });
  }
}

// ---- modes ------------------------------------------------------------------

void FldigiModem::set_opmode(Opmode mode) {
  opmode_ = mode;
  if (mode == Opmode::kPacket) return;  // not fldigi's
  select_modem(mode);
}

void FldigiModem::select_modem(Opmode mode) {
  std::string wanted;
  switch (mode) {
    case Opmode::kBaudot: wanted = "RTTY 45"; break;
    case Opmode::kAscii: wanted = "RTTY 110"; break;
    case Opmode::kMorse: wanted = "CW"; break;
    case Opmode::kAmtor:
    case Opmode::kAlist: wanted = "SITORB"; break;
    case Opmode::kPacket: return;
  }
  if (wanted == fldigi_modem_) return;
  fldigi_modem_ = wanted;
  if (mode == Opmode::kBaudot || mode == Opmode::kAscii) {
    const int macro = mode == Opmode::kBaudot ? options_.baudot_macro : options_.ascii_macro;
    call("main.run_macro", {Value::integer(macro)});
    check_rtty(macro, mode == Opmode::kBaudot ? "45.45/170" : "110/170");
  } else {
    call("modem.set_by_name", {Value::string(wanted)});
  }
}

// fldigi's first status field shows its RTTY as "45.45/170": a macro that
// set something else is told.
void FldigiModem::check_rtty(int macro, const char* expected) {
  call("main.get_status1", {}, [this, macro, expected](const Answer& answer) {
    if (answer.fault || answer.value.type != Value::Type::kString) return;
    std::string status = answer.value.text;
    std::erase(status, ' ');
    if (status.rfind(expected, 0) == 0) return;
    char words[120];
    std::snprintf(words, sizeof words, "fldigi's macro %d gave RTTY %s, not %s: see veska(1)", macro,
                  status.substr(0, 20).c_str(), expected);
    events_.tell(words);
  });
}

void FldigiModem::apply(const pk232::Settings& settings) {
  const bool reverse_changed = settings.rxrev != settings_.rxrev || !reverse_sent_;
  settings_ = settings;
  if (phase_ != Phase::kUp) return;
  if (reverse_changed) {
    reverse_sent_ = true;
    call("main.set_reverse", {Value::boolean(settings.rxrev)});
  }
}

bool FldigiModem::link_arq(const std::string& selcal) {
  events_.tell("ARQ " + selcal + " not sent: fldigi has no AMTOR ARQ, only FEC and ALIST");
  return false;
}

void FldigiModem::connect(const std::string& call) {
  events_.tell("C " + call + " not sent: packet needs a TNC (?agw=HOST:PORT)");
  events_.disconnected("");
}

// ---- transmitting -----------------------------------------------------------

void FldigiModem::key(Opmode mode) {
  if (phase_ != Phase::kUp) return;
  select_modem(mode);
  if (!keyed_) {
    call("text.clear_tx");
    seen_transmitting_ = false;
  }
  keyed_ = true;
  ending_ = false;
  call("main.tx");
  next_transmit_poll_ = Clock::now() + timing::kTransmitPoll;
}

std::optional<char> FldigiModem::transmit(char c) {
  if (!keyed_) return std::nullopt;
  // RTTY, SITOR-B and Morse have no small letters.
  const char on_air = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // fldigi takes a caret in its transmit text as a command (^r: back to
  // receive), so typed text or a sent file would act unseen: it is left out.
  if (c == '^') return on_air;
  if (pending_text_.size() < kMostPending) pending_text_ += c == '\r' ? '\n' : c;
  flush_text();
  return on_air;
}

// Typed text goes to fldigi in one call as soon as no other call waits, so
// that it keeps its place among the commands.
void FldigiModem::flush_text() {
  if (pending_text_.empty() || connection_.busy() || phase_ != Phase::kUp) return;
  std::string text;
  text.swap(pending_text_);
  call("text.add_tx", {Value::string(std::move(text))});
}

void FldigiModem::end_transmission() {
  if (!keyed_ || ending_) return;
  if (!pending_text_.empty()) {
    std::string text;
    text.swap(pending_text_);
    call("text.add_tx", {Value::string(std::move(text))});
  }
  ending_ = true;
  end_asked_ = Clock::now();
  call("text.add_tx", {Value::string("^r")});
}

void FldigiModem::unkey() {
  if (!keyed_) return;
  keyed_ = ending_ = false;
  pending_text_.clear();
  call("main.abort");
  call("text.clear_tx");
}

}  // namespace fldigi
