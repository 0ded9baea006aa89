// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The mode menu (F2): every choice's traffic to both devices, the MODE
// field, the transmit and band questions, and Escape.
#include "harness/operating_fixture.h"

namespace operating {
namespace {

// One menu choice and what it must cause. The test compares these strings for equality, so a case
// lists the complete traffic in order.
struct MenuCase {
  const char* name;
  char digit;
  // Key that answers the follow-up question, or an empty string when the choice asks none. The
  // test reads its first character, so it must not be null.
  const char* then;
  // The mode string includes its padding to eight columns: AMTOR has two spaces before it and one
  // after.
  std::string pk232, rig, mode;
};
// Test logs name a case, not its bytes.
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class MenuTest : public OperatingTest, public ::testing::WithParamInterface<MenuCase> {};

const std::string kTc = "\x03TC\r";
// The literal is split because a hex escape takes every hex digit that follows: \x03 joined to the
// A of AMTOR would be read as \x3A, a colon. TC needs no split, as T is no hex digit.
const std::string kAmtor =
    "\x03"
    "AMTOR\r";

// Escape at the transmit question must act as N, so ArqListen and ArqEscape expect equal traffic.
// Voice choices send the PK-232 only TC; the others add AMTOR, and all of those but Morse put the
// transceiver in MD6.
INSTANTIATE_TEST_SUITE_P(Choices, MenuTest,
                         ::testing::Values(MenuCase{"ArqListen", '0', "N",
                                                    kTc + kAmtor + kAmtor +
                                                        "\x03"
                                                        "ALIST\r",
                                                    "MD6;", "  ALIST "},
                                           MenuCase{"ArqEscape", '0', "\x1b",
                                                    kTc + kAmtor + kAmtor +
                                                        "\x03"
                                                        "ALIST\r",
                                                    "MD6;", "  ALIST "},
                                           MenuCase{"Lsb", '1', "", kTc, "MD1;", "  VOICE "},
                                           MenuCase{"Usb", '2', "", kTc, "MD2;", "  VOICE "},
                                           MenuCase{"Morse", '3', "", kTc + kAmtor + "\x03MORSE\r", "MD3;", "  MORSE "},
                                           MenuCase{"Fm", '4', "", kTc, "MD4;", "  VOICE "},
                                           MenuCase{"Am", '5', "", kTc, "MD5;", "  VOICE "},
                                           MenuCase{"Ascii", '6', "",
                                                    kTc + kAmtor +
                                                        "\x03"
                                                        "ASCII\r",
                                                    "MD6;", "  ASCII "},
                                           MenuCase{"Baudot", '7', "",
                                                    kTc + kAmtor +
                                                        "\x03"
                                                        "BAUDOT\r",
                                                    "MD6;", " BAUDOT "},
                                           MenuCase{"Amtor", '8', "", kTc + kAmtor, "MD6;", "  AMTOR "},
                                           MenuCase{"PacketHf", '9', "H", kTc + kAmtor + "PACKET\rHBAUD 300\rVHF OFF\r",
                                                    "MD6;", " PACKET "},
                                           MenuCase{"PacketVhfLowerCase", '9', "v",
                                                    kTc + kAmtor + "PACKET\rHBAUD 1200\rVHF ON\r", "MD6;", " PACKET "}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_P(MenuTest, ChoiceSetsBothDevicesAndTheModeField) {
  const MenuCase& c = GetParam();
  start();
  press(keys::F(2));
  ASSERT_TRUE(term().wait_for_text("SELECT: "));
  EXPECT_TRUE(term().wait_for_text("8. AMTOR     9. PACKET"));
  if (c.digit == '9') press("x");  // a wrong key is not taken as an answer
  press(std::string(1, c.digit));
  if (*c.then) {
    const char* question = c.digit == '0' ? "Xmit Mode? (Y/N): " : "HF/VHF? (H/V): ";
    ASSERT_TRUE(term().wait_for_text(question)) << term().screen_text();
    if (c.digit == '9') press("q");  // ignored at the band question
    press(c.then);
  }
  ASSERT_TRUE(wait_no_box()) << term().screen_text();
  ASSERT_TRUE(pk().wait_for(c.pk232)) << pk().received();
  ASSERT_TRUE(rig().wait_for(c.rig));
  // The waits above look for the expected bytes; settling before the exact comparisons gives
  // surplus bytes time to arrive and fail the test.
  settle();
  EXPECT_EQ(pk().received(), c.pk232);
  EXPECT_EQ(rig().received(), c.rig);
  EXPECT_EQ(mode_field(), c.mode);
}

TEST_F(OperatingTest, MenuEscapeAndWrongKeysChangeNothing) {
  start();
  press(keys::F(2));
  ASSERT_TRUE(term().wait_for_text("SELECT: "));
  // Its length marks where the search for the bell starts, so a bell rung before the wrong keys
  // does not count.
  const std::string before = term().output();
  press("x");
  press(keys::F(3));  // a function key is one wrong key, not a digit
  term().settle(100ms);
  EXPECT_NE(term().output().find('\a', before.size()), std::string::npos) << "no bell";
  EXPECT_TRUE(term().wait_for_text("SELECT: "));
  press(keys::kEscape);
  ASSERT_TRUE(wait_no_box());
  settle();
  EXPECT_EQ(pk().received(), "");
  EXPECT_EQ(rig().received(), "");
  EXPECT_EQ(mode_field(), " BAUDOT ");
  EXPECT_TRUE(term().wait_for_text("TEXT IN"));
}

TEST_F(OperatingTest, ChoiceWhileTransmittingKeepsTransmitting) {
  start();
  press(keys::F(10));
  // Waiting for the opening line makes sure transmission has begun before the menu is used.
  ASSERT_TRUE(pk().wait_for(opening_line()));
  reach_mode('6');
  EXPECT_EQ(mode_field(), "  ASCII ");
  // While receiving, typed text stays off the air, so Q reaching the PK-232 shows that the mode
  // change kept transmission on.
  press("Q");
  EXPECT_TRUE(pk().wait_for("Q"));
}

}  // namespace
}  // namespace operating
