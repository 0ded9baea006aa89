// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// RCVE (F8) and XMIT (F10) in every operating mode, the opening and closing
// lines, the packet connect and the command line (F9), as the two devices
// receive them.
#include "harness/operating_fixture.h"

namespace operating {
namespace {

struct SwitchCase {
  const char* name;
  char digit;  // mode menu choice
  const char* then;  // answer to its follow-up question
  std::string xmit_pk232, xmit_rig, xmit_mode;
  std::string rcve_pk232, rcve_rig, rcve_mode;
};
// Test logs name a case, not its bytes.
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class SwitchingTest : public OperatingTest, public ::testing::WithParamInterface<SwitchCase> {};

const std::string kX = "\x03X\r";
const std::string kFec =
    "\x03"
    "FEC\r";

INSTANTIATE_TEST_SUITE_P(
    Modes, SwitchingTest,
    ::testing::Values(SwitchCase{"Lsb", '1', "", "", "TX;", "  VOICE ", "", "RX;", "  VOICE "},
                      SwitchCase{"Usb", '2', "", "", "TX;", "  VOICE ", "", "RX;", "  VOICE "},
                      SwitchCase{"Fm", '4', "", "", "TX;", "  VOICE ", "", "RX;", "  VOICE "},
                      SwitchCase{"Am", '5', "", "", "TX;", "  VOICE ", "", "RX;", "  VOICE "},
                      // Morse keys on the controller and unkeys on the transceiver.
                      SwitchCase{"Morse", '3', "", kX + opening_line(), "", "  MORSE ", "", "RX;", "  MORSE "},
                      SwitchCase{"Ascii", '6', "", kX + opening_line(), "", "  ASCII ", closing_line(), "", "  ASCII "},
                      SwitchCase{"Baudot", '7', "", kX + opening_line(), "", " BAUDOT ", closing_line(), "",
                                 " BAUDOT "},
                      // AMTOR transmits in FEC and stays there: RCVE then sends nothing.
                      SwitchCase{"Amtor", '8', "", kFec + opening_line(), "", "   FEC  ", "", "", "   FEC  "},
                      SwitchCase{"Alist", '0', "N",
                                 "\x03"
                                 "AMTOR\r" +
                                     kFec + opening_line(),
                                 "", "   FEC  ", "", "", "   FEC  "}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_P(SwitchingTest, XmitThenRcveSendWhatTheModeNeeds) {
  const SwitchCase& c = GetParam();
  start();
  reach_mode(c.digit, c.then);

  press(keys::F(10));
  if (!c.xmit_pk232.empty()) {
    EXPECT_TRUE(pk().wait_for(c.xmit_pk232)) << pk().received();
  }
  if (!c.xmit_rig.empty()) {
    EXPECT_TRUE(rig().wait_for(c.xmit_rig)) << rig().received();
  }
  settle();
  EXPECT_EQ(pk().received(), c.xmit_pk232);
  EXPECT_EQ(rig().received(), c.xmit_rig);
  EXPECT_EQ(mode_field(), c.xmit_mode);
  clear_lines();

  // A second XMIT while transmitting does nothing.
  press(keys::F(10));
  press(keys::F(8));
  if (!c.rcve_pk232.empty()) {
    EXPECT_TRUE(pk().wait_for(c.rcve_pk232)) << pk().received();
  }
  if (!c.rcve_rig.empty()) {
    EXPECT_TRUE(rig().wait_for(c.rcve_rig)) << rig().received();
  }
  settle();
  EXPECT_EQ(pk().received(), c.rcve_pk232);
  EXPECT_EQ(rig().received(), c.rcve_rig);
  EXPECT_EQ(mode_field(), c.rcve_mode);
  clear_lines();

  // Receiving now: RCVE does nothing, and typed text stays off the air.
  press(keys::F(8));
  press("Q");
  settle();
  EXPECT_EQ(pk().received(), "");
  EXPECT_EQ(rig().received(), "");
}

TEST_F(OperatingTest, RcveInAmtorClosesTheTextAndShowsAmtorAgain) {
  start();
  reach_mode('8');
  press(keys::ShiftF(10));  // the plain switch, which leaves the mode alone
  ASSERT_TRUE(pk().wait_for("\x03X\r"));
  clear_lines();
  press(keys::F(8));
  ASSERT_TRUE(pk().wait_for(closing_line())) << pk().received();
  settle();
  EXPECT_EQ(pk().received(), closing_line());
  EXPECT_EQ(mode_field(), "  AMTOR ");
}

TEST_F(OperatingTest, ArqXmitSendsNothingAndRcveEndsTheLinkInAmtor) {
  start();
  choose_mode('0', "Y");
  // Escape at the SELCAL: mode ARQ, transmitting, no link command.
  ASSERT_TRUE(term().wait_for_text("SELCAL? "));
  press(keys::kEscape);
  ASSERT_TRUE(wait_no_box());
  clear_lines();

  press(keys::F(8));
  ASSERT_TRUE(pk().wait_for("\x03R\r"));
  settle();
  EXPECT_EQ(pk().received(), "\x03R\r");
  EXPECT_EQ(mode_field(), "  AMTOR ");

  // Back in ARQ, receiving: XMIT only switches the flag, typed text follows.
  choose_mode('0', "Y");
  ASSERT_TRUE(term().wait_for_text("SELCAL? "));
  press(keys::kEscape);
  ASSERT_TRUE(wait_no_box());
  press(keys::ShiftF(8));
  ASSERT_TRUE(pk().wait_for("\x03R\r"));
  clear_lines();
  press(keys::F(10));
  press("Q");
  ASSERT_TRUE(pk().wait_for("Q"));
  settle();
  EXPECT_EQ(pk().received(), "Q");
  EXPECT_EQ(rig().received(), "");
  EXPECT_EQ(mode_field(), "   ARQ  ");
}

TEST_F(OperatingTest, OpeningAndClosingLinesNameTheContact) {
  start();
  press(keys::F(5));
  answer("CALL SIGN: ", "dl1abc\r");
  ASSERT_TRUE(term().wait_for_row(2, "DL1ABC"));
  ASSERT_TRUE(wait_no_box());

  const std::string stamp = "\r" + std::string(kDate) + " - " + std::string(kTime);
  press(keys::F(10));
  const std::string opening = "\x03X\r" + stamp + "\r DL1ABC DE QX0TST\r";
  ASSERT_TRUE(pk().wait_for(opening)) << pk().received();
  settle();
  EXPECT_EQ(pk().received(), opening);
  clear_lines();

  press(keys::F(8));
  const std::string closing = stamp + "\r DL1ABC DE QX0TST\rK K K\r\x04";
  ASSERT_TRUE(pk().wait_for(closing)) << pk().received();
  settle();
  EXPECT_EQ(pk().received(), closing);
}

TEST_F(OperatingTest, PacketXmitConnectsToTheCallSignAsked) {
  start();
  reach_mode('9', "H");
  EXPECT_EQ(mode_field(), " PACKET ");

  // Escape: nothing sent, no contact; still transmitting, so RCVE disconnects.
  press(keys::F(10));
  answer("CALL SIGN? ", keys::kEscape);
  ASSERT_TRUE(wait_no_box());
  press(keys::F(8));
  ASSERT_TRUE(
      pk().wait_for("\x03"
                    "D\r"));
  settle();
  EXPECT_EQ(pk().received(),
            "\x03"
            "D\r");
  clear_lines();

  press(keys::F(10));
  answer("CALL SIGN? ", "w1aw\r");
  ASSERT_TRUE(
      pk().wait_for("\x03"
                    "C W1AW\r"))
      << pk().received();
  ASSERT_TRUE(wait_no_box());
  press(keys::F(8));
  ASSERT_TRUE(
      pk().wait_for("\x03"
                    "D\r"));
  clear_lines();

  // The connect made a contact, so the next connect ends it first; Enter
  // alone then connects with an empty call sign and leaves no contact.
  press(keys::F(10));
  answer("END/ABORT QSO? ", "a");
  answer("CALL SIGN? ", "\r");
  ASSERT_TRUE(
      pk().wait_for("\x03"
                    "C \r"))
      << pk().received();
  ASSERT_TRUE(wait_no_box());
  press(keys::F(8));
  ASSERT_TRUE(
      pk().wait_for("\x03"
                    "D\r"));
  settle();
  EXPECT_EQ(pk().received(),
            "\x03"
            "C \r\x03"
            "D\r");
  press(keys::F(5));
  EXPECT_TRUE(term().wait_for_text("CALL SIGN: ")) << "a contact was left in progress";
}

TEST_F(OperatingTest, CommandLineSendsTwoOrMoreCharacters) {
  start();
  press(keys::F(9));
  answer("CMD:", keys::kEscape);
  ASSERT_TRUE(wait_no_box());
  press(keys::F(9));
  answer("CMD:", "m\r");
  ASSERT_TRUE(wait_no_box());
  settle();
  EXPECT_EQ(pk().received(), "");

  // A backspace before any character cannot remove the command character.
  press(keys::F(9));
  answer("CMD:", std::string(keys::kBackspace) + "mYx\x7f\r");
  ASSERT_TRUE(pk().wait_for("\x03MY\r")) << pk().received();
  ASSERT_TRUE(term().wait_for_text("CMD: MY"));
  ASSERT_TRUE(wait_no_box());
  settle();
  EXPECT_EQ(pk().received(), "\x03MY\r");
  EXPECT_EQ(rig().received(), "");
}

TEST_F(OperatingTest, LongCommandLineScrollsInsideItsBoxAndEndsAt79) {
  start();
  std::string line;
  for (int k = 0; k < 79; ++k) line += static_cast<char>('A' + k % 26);
  press(keys::F(9));
  answer("CMD:", line.substr(0, 70));
  ASSERT_TRUE(term().wait_for_row(6, line.substr(70 - 54, 54)));
  // The echo keeps to columns 17-71: frame and receive pane untouched.
  EXPECT_EQ(term().text_at(72, 6, 1), "\u2551");
  EXPECT_EQ(term().text_at(73, 6, 7), "       ");
  press(line.substr(70));  // the 79th character ends the line by itself
  ASSERT_TRUE(pk().wait_for("\x03" + line + "\r")) << pk().received();
  EXPECT_TRUE(wait_no_box());
}

}  // namespace
}  // namespace operating
