// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The modem behind the PK-232's command language. The controller
// (controller.h) takes the computer's bytes, runs the commands, answers as
// a PK-232 does and keeps what the commands set; what goes on the air and
// what comes off it is a modem's: the simulated band (sim/), fldigi
// (fldigi/), a packet TNC behind an AGW server (agw/). A modem does no
// formatting of the controller's answers: it is told what to do and tells
// back what happened, through ModemEvents. Plain code with no I/O of its
// own; a modem that talks to a program runs its own I/O on the program's
// one poll loop and calls ModemEvents from there.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pk232 {

// The controller's operating modes, as its mode commands name them.
enum class Opmode { kBaudot, kAscii, kMorse, kAmtor, kAlist, kPacket };

// The packet link as the controller sees it.
enum class Link { kNone, kConnecting, kConnected };

// The settings of the controller that a modem may follow. The Shift-F keys
// and the mode menu change them: RXREV (receive with mark and space
// swapped), RBAUD (the Baudot speed, 45 or 75), USOS (unshift on space),
// HBAUD and VHF (the packet speed and band).
struct Settings {
  bool rxrev = false;
  int rbaud = 45;
  bool usos = false;
  bool vhf = false;
  int hbaud = 300;
  bool operator==(const Settings&) const = default;
};

// What a modem tells the controller; the controller implements it. Every
// call comes on the program's one thread, from the modem's own I/O or from
// inside a Modem call.
class ModemEvents {
 public:
  // Text heard on the air, for the computer as it is: printable ASCII, CR
  // and LF (the PK-232 ends a line with CR LF). The controller drops
  // anything else.
  virtual void received(std::string_view text) = 0;
  // One character the transmitter has just put on the air (the controller
  // echoes it with EAS ON).
  virtual void sent(char c) = 0;
  // The packet link asked for with connect() is up.
  virtual void connected() = 0;
  // The other station ended the link, or it could not be made or kept;
  // `why` is the controller's line for it without "*** " ("retry count
  // exceeded"), or "" for none.
  virtual void disconnected(std::string_view why) = 0;
  // Words for the operator, shown on the bottom frame line: what the modem
  // cannot do ("ARQ cannot be worked through fldigi"), told when it was
  // asked.
  virtual void tell(std::string_view words) = 0;
  // How many bytes for the computer wait, not yet taken by it: a modem
  // whose program floods it reads no more while this is high.
  virtual size_t output_waiting() const = 0;

 protected:
  ~ModemEvents() = default;
};

class Modem {
 public:
  virtual ~Modem() = default;

  // The controller's mode, set by the mode commands (BAUDOT, ASCII, MORSE,
  // AMTOR, ALIST, PACKET): what the receiver listens for from now on.
  // Transmission has already been stopped (unkey()).
  virtual void set_opmode(Opmode mode) = 0;
  // The settings after any of them changed.
  virtual void apply(const Settings& settings) { (void)settings; }

  // Keys the transmitter for text in `mode` (X in the text modes; FEC and
  // an accepted ARQ key it in kAmtor). Called again while keyed, it stays
  // on the air: an end asked for earlier with end_transmission() no longer
  // holds.
  virtual void key(Opmode mode) = 0;
  // Whether the transmitter is keyed: from key() until the text before an
  // end_transmission() has gone out, or unkey().
  virtual bool keyed() const = 0;
  // One character to transmit while keyed: printable ASCII or CR. Returns
  // the character as it goes on the air in the keyed mode (upper case in
  // Baudot), or nothing when the mode has no code for it.
  virtual std::optional<char> transmit(char c) = 0;
  // Back to receive once what transmit() has been given has gone out (the
  // 0x04 character, the R command).
  virtual void end_transmission() = 0;
  // Off the air at once, dropping what waits to be sent (TC, a new mode).
  virtual void unkey() = 0;

  // ARQ SELCAL: true when the modem keys an AMTOR link (the controller then
  // keys it with key(kAmtor)); false when it cannot work ARQ, after saying
  // so with tell().
  virtual bool link_arq(const std::string& selcal) = 0;

  // Packet, in the PACKET mode. connect() asks for a link to `call`, which
  // comes up with connected() or fails with disconnected() (either may be
  // called from inside connect()); send_line() sends one line over a link
  // that is up (without its CR); disconnect() ends the link at once, as far
  // as the controller is concerned.
  virtual void connect(const std::string& call) = 0;
  virtual void send_line(const std::string& line) = 0;
  virtual void disconnect() = 0;

  // The program behind the modem, as the line shows it (the meanings of
  // lines/line.h's LineBackend): open() makes the first connection, or says
  // why it cannot ("127.0.0.1:7362: connection refused") and how to start
  // the program; up() and fault() while running (a modem that loses its
  // program keeps trying to get it back by itself); waiting_for() names the
  // peer while the first connection is still being made. A modem of its
  // own process (the simulated band) keeps the defaults.
  virtual bool open(std::string& error) {
    (void)error;
    return true;
  }
  virtual bool up() const { return true; }
  virtual std::string fault() const { return {}; }
  virtual std::string waiting_for() const { return {}; }
};

}  // namespace pk232
