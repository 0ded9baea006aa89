// A newcomer's first contact, end to end: veska on the in-process simulated
// station, driven through its terminal. The simulated band runs eight times
// faster than real time so that the whole contact takes seconds.
#include <gtest/gtest.h>

#include <string>

#include "harness/terminal.h"

namespace {

using namespace harness;
using namespace std::chrono_literals;

// Seed 7 puts QL4VK (operator JORN in OAKRIDGE) on the band.
constexpr const char* kStation = "QL4VK";

StationOptions simulated_station() {
  StationOptions o;
  o.env["VESKA_COM1"] = "sim:pk232?seed=7&speed=8";
  o.env["VESKA_COM2"] = "sim:ts440?seed=7";
  return o;
}

void type(Terminal& t, std::string_view text) {
  for (char c : text) t.send(std::string(1, c));
}

TEST(FirstContact, AnswerTheSimulatedCqWorkTheStationAndLogIt) {
  Station st(simulated_station());
  st.start();
  Terminal& t = st.term();
  t.send(" ");
  ASSERT_TRUE(t.wait_for_row(2, "BAUDOT")) << t.screen_text();
  // The transceiver reports itself once AI1 is on: VFO A on 20 m, FSK.
  ASSERT_TRUE(t.wait_for_row(2, "14085.000 KHZ/FSK")) << t.screen_text();
  ASSERT_TRUE(t.wait_for_row(2, "RCVE")) << t.screen_text();

  // A station calls CQ in the receive pane, on a line of its own: nothing
  // of it runs into the controller's answers to the start-up commands.
  ASSERT_TRUE(t.wait_for_text(std::string("CQ CQ CQ DE ") + kStation, 15s)) << t.screen_text();
  ASSERT_TRUE(t.wait_for_text("PSE K", 15s)) << t.screen_text();
  for (int row = 4; row <= 18; ++row) {
    const std::string line = t.row_text(row);
    const bool prompt = line.find("cmd:") != std::string::npos;
    EXPECT_FALSE(prompt && line.find(kStation) != std::string::npos) << line;
  }

  // F5 opens the contact with its call sign; it shows in the QSO field.
  t.send(keys::F(5));
  ASSERT_TRUE(t.wait_for_text("CALL SIGN: "));
  type(t, "ql4vk\r");
  ASSERT_TRUE(t.wait_for_row(2, kStation)) << t.screen_text();
  EXPECT_EQ(t.text_at(23, 2, 5), kStation);

  // F6 calls it, the controller keying the transceiver meanwhile; once our
  // transmission has gone it answers with its report, name and QTH.
  t.send(keys::F(6));
  ASSERT_TRUE(t.wait_for_text("QL4VK QL4VK QL4VK DE QX0TST QX0TST +SAM+ IN TESTVILLE", 10s))
      << t.screen_text();
  ASSERT_TRUE(t.wait_for_row(2, "XMIT")) << t.screen_text();
  ASSERT_TRUE(t.wait_for_row(2, "RCVE", 15s)) << t.screen_text();
  ASSERT_TRUE(t.wait_for_text("NAME JORN JORN", 30s)) << t.screen_text();
  ASSERT_TRUE(t.wait_for_text("QTH OAKRIDGE OAKRIDGE", 15s)) << t.screen_text();

  // F10, a typed reply and F8: it signs off.
  t.send(keys::F(10));
  ASSERT_TRUE(t.wait_for_text("QL4VK DE QX0TST"));
  type(t, "TNX JORN 73\r");
  t.send(keys::F(8));
  ASSERT_TRUE(t.wait_for_text("TNX FER QSO", 30s)) << t.screen_text();

  // F5 ends the contact; the form's answers go into the log.
  t.send(keys::F(5));
  ASSERT_TRUE(t.wait_for_text("END/ABORT QSO? "));
  t.send("e");
  // A full RST field (three characters) ends its entry by itself.
  for (const char* answer : {"jorn\r", "oakridge\r", "100\r", "599", "589", "first contact\r", "\r"}) {
    t.settle(30ms);
    type(t, answer);
  }
  ASSERT_TRUE(t.wait_for_text("TEXT IN"));
  t.settle(100ms);
  EXPECT_EQ(t.text_at(23, 2, 8), "        ");

  EXPECT_EQ(st.exit(), 0);
  const std::string log = st.dir.read("LOG.DAT");
  ASSERT_EQ(log.size(), 202u);
  EXPECT_EQ(std::string(log.c_str() + 45), kStation);        // call
  EXPECT_EQ(std::string(log.c_str() + 0), "14085.000");      // freq
  EXPECT_EQ(std::string(log.c_str() + 10, 6), "BAUDOT");     // mode, from the PK-232 in FSK
  EXPECT_EQ(std::string(log.c_str() + 69), "JORN");          // name
  EXPECT_EQ(std::string(log.c_str() + 90), "OAKRIDGE");      // qth
  EXPECT_EQ(std::string(log.c_str() + 121), "FIRST CONTACT");  // comments
}

}  // namespace
