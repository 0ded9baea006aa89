// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The controller between the computer and a modem: what it asks of the
// modem for the PK-232's commands, and what it tells the computer of what
// the modem reports. The simulated band's own tests (sim/) hold its bytes.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "pk232/protocol/controller.h"

namespace pk232 {
namespace {

// A modem that notes what it is asked.
class NotingModem : public Modem {
 public:
  bool takes_arq = false;
  // Requests in call order. Tests compare the whole list, so an extra or missing request fails
  // them; keyed() and unkey() leave no entry.
  std::vector<std::string> asked;
  bool is_keyed = false;

  // The mode is noted as its enum number, so reordering Opmode breaks the expected strings: AMTOR
  // appears as 3 and PACKET as 5.
  void set_opmode(Opmode mode) override { asked.push_back("opmode " + std::to_string(static_cast<int>(mode))); }
  void key(Opmode mode) override {
    is_keyed = true;
    asked.push_back("key " + std::to_string(static_cast<int>(mode)));
  }
  bool keyed() const override { return is_keyed; }
  // Notes the character as given but returns it in upper case. The cast is needed because toupper
  // is undefined for negative char values.
  std::optional<char> transmit(char c) override {
    asked.push_back(std::string("transmit ") + c);
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  // Leaves is_keyed set; only unkey() clears it.
  void end_transmission() override { asked.push_back("end"); }
  void unkey() override { is_keyed = false; }
  bool link_arq(const std::string& selcal) override {
    asked.push_back("arq " + selcal);
    return takes_arq;
  }
  void connect(const std::string& call) override { asked.push_back("connect " + call); }
  void send_line(const std::string& line) override { asked.push_back("line " + line); }
  void disconnect() override { asked.push_back("disconnect"); }
};

class ControllerTest : public ::testing::Test {
 protected:
  void type(const std::string& bytes) {
    for (char c : bytes) controller.receive(static_cast<uint8_t>(c), Time(0));
  }
  // Empties the controller's output queue, so each call returns just what came since the last one.
  // Tests also call it to discard the output of their setup commands.
  std::string output() {
    std::string text;
    while (std::optional<uint8_t> byte = controller.next_output()) text.push_back(static_cast<char>(*byte));
    return text;
  }

  // Must stay declared before the controller, which is constructed with it and destroyed before
  // it.
  NotingModem modem;
  Controller controller{modem};
};

TEST_F(ControllerTest, ArqThatTheModemRefusesKeysNothingAndTypedTextGoesNowhere) {
  type(
      "\x03"
      "ECHO OFF\r\x03"
      "AMTOR\r");
  output();
  type(
      "\x03"
      "ARQ ABCD\r");
  EXPECT_EQ(output(), "\r\ncmd:\r\ncmd:");
  type("HELLO\r");
  // HELLO adds no entry after the refused link: nothing was keyed and no character was
  // transmitted.
  EXPECT_EQ(modem.asked, (std::vector<std::string>{"opmode 3", "arq ABCD"}));
  EXPECT_TRUE(controller.command_mode());

  modem.takes_arq = true;
  type(
      "\x03"
      "ARQ WXYZ\r");
  EXPECT_EQ(modem.asked.back(), "key 3") << "an accepted ARQ link keys AMTOR";
  EXPECT_FALSE(controller.command_mode());
}

TEST_F(ControllerTest, EchoAsSentComesFromTheModemAndTheEndGoesAfterTheText) {
  type(
      "\x03"
      "ECHO OFF\r\x03"
      "EAS ON\r\x03"
      "X\r");
  output();
  // The \x04 becomes the "end" request, which must follow both characters in the list below.
  type("ab\x04");
  EXPECT_EQ(output(), "") << "with EAS ON nothing is echoed as typed";
  controller.sent('A');
  controller.sent('\r');
  EXPECT_EQ(output(), "A\r\n");
  // No mode command was given, so there is no opmode entry and X keys mode 0.
  EXPECT_EQ(modem.asked, (std::vector<std::string>{"key 0", "transmit a", "transmit b", "end"}));
}

// HELLO is typed while the link is still connecting, yet must reach the modem as one line, without
// its carriage return. The modem reports the end of the link itself, so no disconnect request is
// expected.
TEST_F(ControllerTest, APacketLinkTakesTheLinesTypedWhileItCameUpAndEndsWithTheReason) {
  type(
      "\x03"
      "ECHO OFF\r\x03"
      "PACKET\r\x03"
      "C N0BBB\r"
      "HELLO\r");
  output();
  EXPECT_EQ(controller.link(), Link::kConnecting);
  controller.connected();
  EXPECT_EQ(output(), "\r\n*** CONNECTED to N0BBB\r\n");
  controller.received("GO AHEAD\r\n");
  controller.disconnected("retry count exceeded");
  EXPECT_EQ(output(), "GO AHEAD\r\n\r\n*** retry count exceeded\r\n*** DISCONNECTED\r\ncmd:");
  EXPECT_EQ(controller.link(), Link::kNone);
  EXPECT_EQ(modem.asked, (std::vector<std::string>{"opmode 5", "connect N0BBB", "line HELLO"}));
}

TEST_F(ControllerTest, WordsForTheOperatorAreTakenOnceAndBounded) {
  // Of twenty messages eight are kept, even though all have the same text; taking them empties the
  // store.
  for (int i = 0; i < 20; ++i) controller.tell("ARQ cannot be worked");
  EXPECT_EQ(controller.take_told().size(), 8u);
  EXPECT_TRUE(controller.take_told().empty());
}

}  // namespace
}  // namespace pk232
