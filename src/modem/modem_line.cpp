// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// A line of the PK-232's language over two modems: the text modes to one
// (fldigi), packet to the other (a TNC behind an AGW server). Either may be
// missing; what it would have worked is refused in words on the bottom
// frame line, and nothing is sent.
#include "modem/modem_line.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agw/agw_modem.h"
#include "fldigi/fldigi_modem.h"
#include "host/events.h"
#include "lines/line.h"
#include "pk232/protocol/controller.h"
#include "pk232/protocol/modem.h"

namespace modem {
namespace {

using host::Clock;
using pk232::Opmode;

// Gives the program a PK-232 made of up to two modems. ModemLine::open() parses the line's name,
// builds the modems and stamps opened_at_, from which the controller's times are counted. Bytes
// the program writes go to the controller, whose modem calls SplitModem hands to the text or the
// packet modem. The modems' news comes back through ModemLine's ModemEvents side, and the program
// reads the controller's output byte by byte. Decoded text waits in held_ while the controller
// holds received text, until a later deadline releases it.
const char* opmode_name(Opmode mode) {
  switch (mode) {
    case Opmode::kBaudot: return "BAUDOT";
    case Opmode::kAscii: return "ASCII";
    case Opmode::kMorse: return "MORSE";
    case Opmode::kAmtor: return "AMTOR";
    case Opmode::kAlist: return "ALIST";
    case Opmode::kPacket: return "PACKET";
  }
  return "";
}

// What the line was asked for.
struct Address {
  std::optional<fldigi::Options> text;  // fldigi
  std::optional<std::string> packet;  // the AGW server, HOST:PORT
};

// Takes one to three digits, so std::stoi can neither throw nor overflow; "046" gives 46. On
// failure value keeps what it had.
bool parse_number(const std::string& text, int& value) {
  if (text.empty() || text.size() > 3 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  value = std::stoi(text);
  return true;
}

constexpr const char* kFldigiForm = "fldigi[:HOST[:PORT]][?agw=HOST:PORT&baudot=N&ascii=N]";
constexpr const char* kAgwForm = "agw[:HOST[:PORT]]";

// "fldigi", "fldigi:HOST", "fldigi:HOST:PORT?agw=HOST:PORT", "agw:HOST".
std::optional<Address> parse_address(const std::string& name, std::string& error) {
  // A name without the "fldigi" prefix is read as an "agw" one, so the caller must pass one of the
  // two kinds; substr throws on a name shorter than three characters.
  const bool is_fldigi = name.rfind("fldigi", 0) == 0;
  const std::string kind = is_fldigi ? "fldigi" : "agw";
  std::string rest = name.substr(kind.size());
  std::string query;
  // The query is cut off before the host is parsed: "fldigi:HOST:7362?agw=H:8000" leaves
  // ":HOST:7362" in rest and "agw=H:8000" in query.
  if (const size_t mark = rest.find('?'); mark != std::string::npos) {
    query = rest.substr(mark + 1);
    rest.erase(mark);
  }
  const char* form = is_fldigi ? kFldigiForm : kAgwForm;
  if (!rest.empty() && rest[0] != ':') {
    error = name + ": expected " + form;
    return std::nullopt;
  }
  if (!rest.empty()) rest.erase(0, 1);
  Address address;
  if (is_fldigi) {
    fldigi::Options options;
    std::string why;
    if (!fldigi::parse_address(rest, options, why)) {
      error = name + ": " + why + " (" + form + ")";
      return std::nullopt;
    }
    address.text = options;
  } else {
    address.packet = rest.empty() ? std::string(agw::kDefaultAddress) : rest;
  }
  // With "agw=h:1&ascii=47" the first option ends at 7 and the next starts at 8; its end is the
  // size, 16, so start becomes 17 and the loop stops. One trailing '&' passes, but an empty option
  // before another '&' is refused.
  for (size_t start = 0; start < query.size() || (start == 0 && !query.empty());) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string option = query.substr(start, end - start);
    start = end + 1;
    const size_t equals = option.find('=');
    const std::string key = option.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : option.substr(equals + 1);
    bool good = false;
    // The is_fldigi tests also guard address.text, which is empty on an agw line; there every
    // option is refused. An option given twice keeps its last value.
    if (is_fldigi && key == "agw" && !value.empty()) {
      address.packet = value;
      good = true;
    } else if (is_fldigi && key == "baudot") {
      good = parse_number(value, address.text->baudot_macro);
    } else if (is_fldigi && key == "ascii") {
      good = parse_number(value, address.text->ascii_macro);
    }
    if (!good) {
      error = name;
      error += ": no option " + option;
      error += std::string(" (") + form + ")";
      return std::nullopt;
    }
  }
  return address;
}

// The modem the controller talks to: the text modes' calls to one modem,
// packet's to the other.
class SplitModem final : public pk232::Modem {
 public:
  explicit SplitModem(pk232::ModemEvents& events) : events_(events) {}
  std::unique_ptr<pk232::Modem> text;
  std::unique_ptr<pk232::Modem> packet;

  // Both modems hear of every mode, not just their own. A missing modem is reported through
  // tell(), and the mode change itself is not refused.
  void set_opmode(Opmode mode) override {
    if (text) text->set_opmode(mode);
    if (packet) packet->set_opmode(mode);
    if (mode == Opmode::kPacket && !packet) events_.tell("PACKET needs a TNC: name its AGW server with ?agw=HOST:PORT");
    if (mode != Opmode::kPacket && !text)
      events_.tell(std::string(opmode_name(mode)) + " needs fldigi: VESKA_COMn=fldigi:HOST:PORT");
  }
  void apply(const pk232::Settings& settings) override {
    if (text) text->apply(settings);
    if (packet) packet->apply(settings);
  }
  void key(Opmode mode) override {
    if (text) text->key(mode);
  }
  bool keyed() const override { return text && text->keyed(); }
  // Without a text modem there is never a character to hand over, and keyed() stays false.
  std::optional<char> transmit(char c) override { return text ? text->transmit(c) : std::nullopt; }
  void end_transmission() override {
    if (text) text->end_transmission();
  }
  void unkey() override {
    if (text) text->unkey();
  }
  bool link_arq(const std::string& selcal) override {
    if (text) return text->link_arq(selcal);
    events_.tell("ARQ " + selcal + " not sent: AMTOR needs fldigi");
    return false;
  }
  // With neither modem the controller is told at once that the link is down, so that the call
  // still gets an answer.
  void connect(const std::string& call) override {
    if (packet) return packet->connect(call);
    if (text) return text->connect(call);  // which says why it cannot
    events_.disconnected("");
  }
  void send_line(const std::string& line) override {
    if (packet) packet->send_line(line);
  }
  void disconnect() override {
    if (packet) packet->disconnect();
  }

  // The text modem opens first; if it fails, packet is not tried and error is the text modem's.
  bool open(std::string& error) override { return (!text || text->open(error)) && (!packet || packet->open(error)); }
  // A missing modem counts as up, so a line with one modem depends on that one alone. With none at
  // all this is true, which is why can_write() tests opened_ too.
  bool up() const override { return (!text || text->up()) && (!packet || packet->up()); }
  // Joins the faults of the modems that are down, text before packet, as "A; B".
  std::string fault() const override {
    std::string fault;
    for (const pk232::Modem* modem : {text.get(), packet.get()})
      if (modem != nullptr && !modem->up() && !modem->fault().empty()) {
        if (!fault.empty()) fault += "; ";
        fault += modem->fault();
      }
    return fault;
  }
  std::string waiting_for() const override {
    for (const pk232::Modem* modem : {text.get(), packet.get()})
      if (modem != nullptr && !modem->waiting_for().empty()) return modem->waiting_for();
    return {};
  }

 private:
  pk232::ModemEvents& events_;
};

// The modems' news for the controller, with the text they decode held
// while the computer is giving commands, as the PK-232 holds it.
class ModemLine final : public lines::LineBackend, private pk232::ModemEvents {
 public:
  explicit ModemLine(std::string name) : name_(std::move(name)) {}
  // Closing here destroys the modems while controller_ and held_ still exist, since members go
  // only after this body; a modem's last news would still find them.
  ~ModemLine() override { close(); }

  bool open(std::string& error) override;
  void close() override {
    modem_.text.reset();
    modem_.packet.reset();
  }

  // The modems' programs have no serial settings.
  void configure(const lines::LineSettings&) override {}
  void set_modem_outputs(bool, bool) override {}
  // CTS and DSR are constantly on, so a program that waits for them before sending is not held up.
  uint8_t modem_inputs() override { return lines::kModemCts | lines::kModemDsr; }

  // Bytes come back as 0 to 255, so a 0xFF byte stays distinct from -1, which means nothing is
  // waiting.
  int read_byte() override {
    std::optional<uint8_t> byte = controller_.next_output();
    return byte ? *byte : -1;
  }
  bool holds_input() const override { return controller_.output_waiting() > 0; }
  bool can_write() override { return opened_ && modem_.up(); }
  void write_byte(uint8_t byte) override {
    if (!can_write()) return;  // a line that is down loses the byte
    // A command may leave words for the operator, so they are collected after each byte.
    controller_.receive(byte, since_open(Clock::now()));
    take_told();
  }

  // Only held text needs a wake-up. quiet_until() counts from the opening, so opened_at_ turns it
  // back into clock time.
  Clock::time_point deadline() const override {
    return held_.empty() ? Clock::time_point::max() : opened_at_ + controller_.quiet_until();
  }
  void on_deadline(Clock::time_point now) override { release_held(now); }

  // A line not yet opened is not reported as down.
  bool line_up() const override { return !opened_ || modem_.up(); }
  std::string fault() const override { return modem_.fault(); }
  std::string waiting_for() const override { return modem_.waiting_for(); }
  std::string remark() const override { return remark_; }

 private:
  static constexpr size_t kMostHeld = size_t{64} * 1024;

  pk232::Time since_open(Clock::time_point now) const {
    return std::chrono::duration_cast<pk232::Time>(now - opened_at_);
  }
  void release_held(Clock::time_point now) {
    if (held_.empty() || controller_.holds_received(since_open(now))) return;
    std::string text;
    // held_ is emptied before the controller gets the text, so output_waiting() cannot count it
    // both as held and as output.
    text.swap(held_);
    controller_.received(text);
  }
  void take_told() {
    // Only the last of several words stays in remark_. The same words three times running show as
    // "X", "X (2)", "X (3)"; other words set the count back to 0.
    for (std::string& words : controller_.take_told()) {
      // The same words again are told again: the bottom frame line shows
      // a text once until another comes.
      remark_ = words == told_last_ ? words + " (" + std::to_string(++told_again_ + 1) + ")" : words;
      if (words != told_last_) told_again_ = 0;
      told_last_ = words;
    }
  }

  // pk232::ModemEvents, from the modems.
  void received(std::string_view text) override {
    const Clock::time_point now = Clock::now();
    // Text goes straight through only when nothing is held, or it would overtake older text.
    if (held_.empty() && !controller_.holds_received(since_open(now))) return controller_.received(text);
    // What would pass kMostHeld is dropped from the end of the new text: with 65,530 bytes held, 6
    // more fit. The std::min keeps the subtraction from wrapping below zero.
    held_.append(text.substr(0, kMostHeld - std::min(kMostHeld, held_.size())));
  }
  void sent(char c) override { controller_.sent(c); }
  // Held text counts as waiting too, as the program has yet to read it.
  size_t output_waiting() const override { return controller_.output_waiting() + held_.size(); }
  void connected() override { controller_.connected(); }
  void disconnected(std::string_view why) override { controller_.disconnected(why); }
  void tell(std::string_view words) override {
    controller_.tell(words);
    take_told();
  }

  std::string name_;
  // Must stay declared before controller_, which is built from it.
  SplitModem modem_{static_cast<pk232::ModemEvents&>(*this)};
  pk232::Controller controller_{modem_};
  bool opened_ = false;
  Clock::time_point opened_at_{};
  std::string held_;
  std::string remark_;
  std::string told_last_;
  int told_again_ = 0;
};

bool ModemLine::open(std::string& error) {
  if (opened_) return true;
  std::optional<Address> address = parse_address(name_, error);
  if (!address) return false;
  // ModemEvents is a private base, so the conversion has to be made here, inside the class;
  // std::make_unique could not make it.
  pk232::ModemEvents& events = *this;
  if (address->text) modem_.text = std::make_unique<fldigi::FldigiModem>(*address->text, events);
  if (address->packet) modem_.packet = agw::make_modem(*address->packet, events);
  // Set before the modems open, because received() measures time from it and a modem may report
  // while opening.
  opened_at_ = Clock::now();
  // One modem may have opened before the other failed, so close() drops both.
  if (!modem_.open(error)) {
    close();
    return false;
  }
  opened_ = true;
  // An fldigi line signs on as FLDIGI even when ?agw= adds a TNC.
  controller_.sign_on(address->text ? "\r\nPK-232 LANGUAGE OVER FLDIGI\r\n" : "\r\nPK-232 LANGUAGE OVER AGW\r\n");
  return true;
}

}  // namespace

std::unique_ptr<lines::LineBackend> make_modem_line(const std::string& name) {
  return std::make_unique<ModemLine>(name);
}

void register_modem_backends() {
  // Both kinds share one factory; parse_address() tells them apart later by the prefix.
  lines::register_line_backend("fldigi", make_modem_line,
                               std::string(kFldigiForm) + "  fldigi's modes (and packet through a TNC)");
  lines::register_line_backend("agw", make_modem_line, std::string(kAgwForm) + "  packet through a TNC");
}

}  // namespace modem
