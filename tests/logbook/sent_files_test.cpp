// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Alt-F2 and Alt-F4: text files sent to the PK-232 while transmitting.
#include <sys/stat.h>

#include "harness/operating_fixture.h"

namespace operating {
namespace {

class FilesTest : public OperatingTest {
 protected:
  // Starts, switches to transmit and forgets the opening line.
  void start_transmitting() {
    start();
    press(keys::F(10));
    ASSERT_TRUE(pk().wait_for(opening_line()));
    clear_lines();
  }
  void send_file(std::string_view typed_name) {
    press(keys::AltF(2));
    answer("FILE NAME: ", std::string(typed_name) + "\r");
  }
  void expect_sent(const std::string& expected) {
    ASSERT_TRUE(pk().wait_for(expected, 10000ms)) << pk().received().size() << " bytes";
    ASSERT_TRUE(wait_no_box());
    settle();
    EXPECT_EQ(pk().received(), expected);
    clear_lines();
  }
};

TEST_F(FilesTest, LinesGoOutAsTypedWithTheirCarriageReturns) {
  start_transmitting();
  station->dir.write("RIG.TXT", "RIG TS-440\nANT DIPOLE\n");
  send_file("rig.txt");  // taken in upper case
  expect_sent("\rRIG TS-440\n\rANT DIPOLE\n\r\r");

  // Lines stored with a carriage return and line feed arrive the same.
  station->dir.write("DOS.TXT", "RIG TS-440\r\nANT DIPOLE\r\n");
  send_file("DOS.TXT");
  expect_sent("\rRIG TS-440\n\rANT DIPOLE\n\r\r");

  station->dir.write("EMPTY.TXT", "");
  send_file("EMPTY.TXT");
  expect_sent("\r\r");

  // A long line arrives in chunks of 79; a last line without its line end
  // goes out without one.
  const std::string hundred(100, 'W');
  station->dir.write("LONG.TXT", hundred + "\nEND");
  send_file("LONG.TXT");
  expect_sent("\r" + hundred.substr(0, 79) + "\r" + hundred.substr(79) + "\n\rEND\r\r");
}

TEST_F(FilesTest, FileLongerThanTheTransmitRingArrivesWhole) {
  start_transmitting();
  std::string text, expected = "\r";
  for (int k = 0; k < 40; ++k) {
    std::string line = "LINE " + std::to_string(k) + " THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG\n";
    text += line;
    expected += line + "\r";
  }
  expected += "\r";
  station->dir.write("BIG.TXT", text);
  send_file("BIG.TXT");
  expect_sent(expected);
}

TEST_F(FilesTest, EquipmentFileIsSentWithoutAsking) {
  start_transmitting();
  station->dir.write("EQUIP.TXT", "RIG TS-440\n");
  press(keys::AltF(4));
  expect_sent("\rRIG TS-440\n\r\r");
}

TEST_F(FilesTest, RefusalsSendNothing) {
  start();
  station->dir.write("RIG.TXT", "RIG TS-440\n");
  station->dir.write("EQUIP.TXT", "RIG TS-440\n");
  // Receiving: Alt-F2's box opens and closes empty, Alt-F4 does nothing.
  press(keys::AltF(2));
  press(keys::AltF(4));
  settle();
  EXPECT_TRUE(wait_no_box());
  EXPECT_EQ(term().screen_text().find("FILE NAME"), std::string::npos);
  EXPECT_EQ(pk().received(), "");

  press(keys::F(10));
  ASSERT_TRUE(pk().wait_for(opening_line()));
  clear_lines();
  send_file("NOSUCH.TXT");
  answer("Unable to Open File: Press any key to continue", keys::F(1));
  ASSERT_TRUE(wait_no_box());
  ASSERT_EQ(mkdir(station->dir.file("LOGS").c_str(), 0755), 0);
  send_file("LOGS");  // a directory is no file to send
  answer("Unable to Open File: Press any key to continue", " ");
  ASSERT_TRUE(wait_no_box());
  press(keys::AltF(2));
  answer("FILE NAME: ", keys::kEscape);
  ASSERT_TRUE(wait_no_box());
  station->dir.write("EQUIP.TXT", "");
  std::remove(station->dir.file("EQUIP.TXT").c_str());
  press(keys::AltF(4));
  answer("Unable to Open Equipment File: press any key to continue", " ");
  ASSERT_TRUE(wait_no_box());
  settle();
  EXPECT_EQ(pk().received(), "");
}

}  // namespace
}  // namespace operating
