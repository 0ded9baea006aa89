// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// CQ (F3), QRZ (F4) and CALL (F6) byte for byte, their refusals, and the
// ARQ link started from the mode menu by SELCAL.
#include "harness/operating_fixture.h"

namespace operating {
namespace {

const std::string kCq = "CQ CQ CQ DE QX0TST QX0TST";
const std::string kQrz = "QRZ? QRZ? DE QX0TST";
const std::string kRy = "RYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYR";

TEST_F(OperatingTest, CqAndQrzFollowTheOpeningLineAndEndInReceive) {
  start();
  const std::string cq = "\x03X\r" + opening_line() + "\r" + kCq + "\r" + kCq + "\r" + kCq + "\r" + "K K PSE\r\x04";
  press(keys::F(3));
  ASSERT_TRUE(pk().wait_for(cq)) << pk().received();
  settle();
  EXPECT_EQ(pk().received(), cq);
  EXPECT_EQ(rig().received(), "");
  EXPECT_TRUE(term().wait_for_text(kCq)) << term().screen_text();
  clear_lines();

  // The CQ left the program receiving, so QRZ runs at once.
  const std::string qrz = "\x03X\r" + opening_line() + "\r" + kRy + "\r" + kQrz + "\r" + "K K PSE\r\x04";
  press(keys::F(4));
  ASSERT_TRUE(pk().wait_for(qrz)) << pk().received();
  settle();
  EXPECT_EQ(pk().received(), qrz);
  clear_lines();

  // While transmitting, CQ, QRZ and CALL send nothing.
  press(keys::F(10));
  ASSERT_TRUE(pk().wait_for(opening_line()));
  clear_lines();
  press(keys::F(3));
  press(keys::F(4));
  press(keys::F(6));
  settle();
  EXPECT_EQ(pk().received(), "");
}

TEST_F(OperatingTest, CqInArqSendsTheTextWithoutACommand) {
  start();
  choose_mode('0', "Y");
  answer("SELCAL? ", keys::kEscape);
  ASSERT_TRUE(wait_no_box());
  press(keys::ShiftF(8));
  ASSERT_TRUE(pk().wait_for("\x03R\r"));
  clear_lines();
  press(keys::F(3));
  const std::string cq = "\r" + kCq + "\r" + kCq + "\r" + kCq + "\rK K PSE\r\x04";
  ASSERT_TRUE(pk().wait_for(cq)) << pk().received();
  settle();
  EXPECT_EQ(pk().received(), cq);
}

TEST_F(OperatingTest, CallWithoutContactLeavesTheCallSlotsEmpty) {
  start();
  press(keys::F(6));
  const std::string call = "\x03X\r\r" + kRy + "\r" + "   DE QX0TST QX0TST +SAM+ IN TESTVILLE\r" + "K K PSE\x04";
  ASSERT_TRUE(pk().wait_for(call)) << pk().received();
  settle();
  EXPECT_EQ(pk().received(), call);
  EXPECT_EQ(mode_field(), " BAUDOT ");
}

TEST_F(OperatingTest, CallInAmtorUsesFecAndNamesTheContact) {
  start();
  press(keys::F(5));
  answer("CALL SIGN: ", "DL1ABC\r");
  ASSERT_TRUE(wait_no_box());
  reach_mode('8');
  press(keys::F(6));
  const std::string call =
      "\x03"
      "FEC\r\r" +
      kRy + "\r" + "DL1ABC DL1ABC DL1ABC DE QX0TST QX0TST +SAM+ IN TESTVILLE\r" + "K K PSE\x04";
  ASSERT_TRUE(pk().wait_for(call)) << pk().received();
  settle();
  EXPECT_EQ(pk().received(), call);
  EXPECT_EQ(mode_field(), "  AMTOR ");
  // CALL leaves the program receiving: typed text stays off the air.
  press("Q");
  settle();
  EXPECT_EQ(pk().received(), call);
}

TEST_F(OperatingTest, CallInVoiceKeysTheControllerOnly) {
  start();
  reach_mode('2');
  press(keys::F(6));
  ASSERT_TRUE(pk().wait_for("K K PSE\x04")) << pk().received();
  settle();
  EXPECT_EQ(pk().received().substr(0, 4), "\x03X\r\r");
  EXPECT_EQ(rig().received(), "");
}

TEST_F(OperatingTest, CallIsRefusedInArqPacketAndAlist) {
  start();
  struct Refusal {
    char digit;
    const char* then;
  };
  for (Refusal r : {Refusal{'9', "V"}, Refusal{'0', "N"}}) {
    reach_mode(r.digit, r.then);
    press(keys::F(6));
    settle();
    EXPECT_EQ(pk().received(), "") << "mode " << r.digit;
  }
  choose_mode('0', "Y");
  answer("SELCAL? ", keys::kEscape);
  ASSERT_TRUE(wait_no_box());
  press(keys::ShiftF(8));  // receiving in ARQ
  ASSERT_TRUE(pk().wait_for("\x03R\r"));
  clear_lines();
  press(keys::F(6));
  settle();
  EXPECT_EQ(pk().received(), "");
}

TEST_F(OperatingTest, ArqWithFourCharacterSelcalStartsTheLinkAtOnce) {
  start();
  choose_mode('0', "y");
  answer("SELCAL? ", "ab12");  // the fourth character ends the entry
  const std::string expected =
      "\x03TC\r\x03"
      "AMTOR\r\x03"
      "AMTOR\r\x03"
      "ARQ AB12\r";
  ASSERT_TRUE(pk().wait_for(expected)) << pk().received();
  ASSERT_TRUE(wait_no_box());
  settle();
  EXPECT_EQ(pk().received(), expected);
  EXPECT_EQ(rig().received(), "MD6;");
  EXPECT_EQ(mode_field(), "   ARQ  ");
  // The pane shows the two command lines.
  EXPECT_TRUE(term().wait_for_text("CMD: ARQ")) << term().screen_text();
  EXPECT_TRUE(term().wait_for_text("CMD: AB12"));
  // The link transmits: typed text goes to the controller.
  clear_lines();
  press("Q");
  EXPECT_TRUE(pk().wait_for("Q"));
}

}  // namespace
}  // namespace operating
