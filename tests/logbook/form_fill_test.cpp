// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The log form filled from what the other station sent: the words read
// from TEXT IN's lines, and the form's F5 against the simulated station's
// own answers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "harness/terminal.h"
#include "logbook/heard.h"

namespace {

using namespace std::chrono_literals;
using namespace harness;

TEST(Heard, TheOtherStationsNameQthAndReportTheMostRecentOfEach) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    const char* name;
    const char* qth;
    const char* rst;
  } cases[] = {
      {"the simulated station's answer",
       {"QX0TST DE QL4VK", "GD SAM ES TNX FER CALL", "UR RST 589 589", "NAME JORN JORN", "QTH OAKRIDGE OAKRIDGE",
        "HW? QX0TST DE QL4VK K"},
       "JORN",
       "OAKRIDGE",
       "589"},
      {"other ways of saying it",
       {"MY NAME IS ANNA", "OP: BOB.", "QTH IS NEW YORK NEW YORK ES RIG IS", "UR 579", "UR 5NN 5NN"},
       "BOB",
       "NEW YORK",
       "599"},
      {"RST alone, then cut numbers alone", {"RST 339", "TNX 55N"}, "", "", "559"},
      {"questions and nonsense are no answers",
       {"NAME? QTH? UR RST?", "NAME 42", "UR 689", "RST 5", "QTH K"},
       "",
       "",
       ""},
      {"this station's own echo counts for nothing",
       {"QL4VK DE QX0TST", "R R TNX JORN UR 599 599 NAME SAM QTH TESTVILLE", "QX0TST DE QL4VK", "UR 579"},
       "",
       "",
       "579"},
      {"lower case is read too", {"name jorn", "qth oakridge"}, "JORN", "OAKRIDGE", ""},
      {"a byte no log record holds is no part of a word",
       {"QTH OAK\x7FRIDGE",
        "UR 5\x7F"
        "9",
        "NAME \x7F JORN"},
       "JORN",
       "",
       ""},
  };
  for (const auto& c : cases) {
    const Heard heard = heard_in(c.lines, "QX0TST", "QL4VK");
    EXPECT_EQ(heard.name, c.name) << c.what;
    EXPECT_EQ(heard.qth, c.qth) << c.what;
    EXPECT_EQ(heard.rst, c.rst) << c.what;
  }
}

void type(Terminal& t, std::string_view text) {
  for (char c : text) t.send(std::string(1, c));
}

// Seed 7 puts QL4VK (operator JORN in OAKRIDGE) on the band; it answers our
// call with its report, name and QTH.
TEST(FormFill, F5InTheFormTakesTheSimulatedStationsAnswerWhereNothingWasTyped) {
  StationOptions o;
  o.env["VESKA_COM1"] = "sim:pk232?seed=7&speed=16";
  o.env["VESKA_COM2"] = "sim:ts440?seed=7";
  Station st(o);
  st.start();
  Terminal& t = st.term();
  t.send(" ");
  ASSERT_TRUE(t.wait_for_row(2, "14085.000 KHZ/FSK")) << t.screen_text();
  ASSERT_TRUE(t.wait_for_text("CQ CQ CQ DE QL4VK", 15s)) << t.screen_text();
  t.send(keys::F(5));
  ASSERT_TRUE(t.wait_for_text("CALL SIGN: "));
  type(t, "ql4vk\r");
  ASSERT_TRUE(t.wait_for_row(2, "QL4VK")) << t.screen_text();
  t.send(keys::F(6));
  ASSERT_TRUE(t.wait_for_text("QTH OAKRIDGE OAKRIDGE", 40s)) << t.screen_text();

  t.send(keys::F(5));
  ASSERT_TRUE(t.wait_for_text("END/ABORT QSO? "));
  t.send("e");
  ASSERT_TRUE(t.wait_for_text("NAME: "));
  // The name typed stays; the QTH and the report come from TEXT IN.
  type(t, "jo");
  t.send(keys::F(5));
  ASSERT_TRUE(t.wait_for_text("NAME: JO ")) << t.screen_text();
  t.send("\r");
  ASSERT_TRUE(t.wait_for_text("QTH: OAKRIDGE")) << t.screen_text();
  type(t, "\r\r");  // the QTH as offered, POWER empty
  ASSERT_TRUE(t.wait_for_text("RST Sent: 599")) << "the mode's usual report:\n" << t.screen_text();
  t.send("\r");
  ASSERT_TRUE(t.wait_for_text("RST Received: 589")) << t.screen_text();
  type(t, "\r\r\r");
  ASSERT_TRUE(t.wait_for_row(25, "QL4VK LOGGED")) << t.screen_text();

  EXPECT_EQ(st.exit(), 0);
  const std::string log = st.dir.read("LOG.DAT");
  ASSERT_EQ(log.size(), 202u);
  EXPECT_EQ(std::string(log.c_str() + 69), "JO");
  EXPECT_EQ(std::string(log.c_str() + 90), "OAKRIDGE");
  EXPECT_EQ(std::string(log.c_str() + 61), "599");
  EXPECT_EQ(std::string(log.c_str() + 65), "589");
}

}  // namespace
