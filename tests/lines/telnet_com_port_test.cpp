// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The Telnet and COM-PORT-OPTION client on its own: bytes from a server in,
// data and answers out.
#include "lines/telnet_com_port.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lines::LineSettings;
using lines::TelnetComPort;

constexpr char IAC = '\xFF', SB = '\xFA', SE = '\xF0', WILL = '\xFB', WONT = '\xFC', DO = '\xFD', DONT = '\xFE';
constexpr char COM = 44, BINARY = 0, SGA = 3, ECHO_OPT = 1;

std::string bytes(std::initializer_list<char> list) { return std::string(list); }
std::string sub(std::string body) { return bytes({IAC, SB, COM}) + body + bytes({IAC, SE}); }

// Feeds `from_server` `chunk` bytes at a time; returns the data.
std::string feed(TelnetComPort& telnet, const std::string& from_server, size_t chunk = 4096) {
  std::string data;
  for (size_t at = 0; at < from_server.size(); at += chunk) {
    const size_t n = std::min(chunk, from_server.size() - at);
    std::vector<uint8_t> out(n);
    const size_t got = telnet.receive(reinterpret_cast<const uint8_t*>(from_server.data() + at), n, out.data());
    data.append(reinterpret_cast<const char*>(out.data()), got);
  }
  return data;
}

std::string take(TelnetComPort& telnet) {
  std::string out = telnet.to_network();
  telnet.to_network().clear();
  return out;
}

// What ser2net 4 says first on its telnet(rfc2217) accepter.
const std::string kSer2netGreeting = bytes({IAC,      WILL, SGA, IAC,    DO,  SGA,  IAC,    WILL, ECHO_OPT, IAC, DONT,
                                            ECHO_OPT, IAC,  DO,  BINARY, IAC, WILL, BINARY, IAC,  DO,       COM}) +
                                     sub(bytes({107, 0}));

LineSettings pk232_line() { return LineSettings{1200, 8, 'N', 1}; }

TEST(TelnetComPort, OffersItsOptionsThenSendsTheLineOnceTheServerAgrees) {
  TelnetComPort telnet;
  telnet.start();
  EXPECT_EQ(take(telnet), bytes({IAC, WILL, COM, IAC, WILL, BINARY, IAC, DO, BINARY}));
  telnet.set_line(pk232_line());
  telnet.set_modem_outputs(true, true);
  EXPECT_EQ(take(telnet), "") << "nothing before the server has agreed";
  EXPECT_FALSE(telnet.ready());

  EXPECT_EQ(feed(telnet, kSer2netGreeting), "");
  // SGA from the server is welcome, ours is not offered, ECHO is refused;
  // BINARY and COM-PORT were our own requests, so their answers need none.
  const std::string answers = bytes({IAC, DO, SGA, IAC, WONT, SGA, IAC, DONT, ECHO_OPT}) +
                              sub(bytes({1, 0, 0, 0x04, static_cast<char>(0xB0)})) + sub(bytes({2, 8})) +
                              sub(bytes({3, 1})) + sub(bytes({4, 1})) + sub(bytes({5, 1})) + sub(bytes({5, 8})) +
                              sub(bytes({5, 11}));
  EXPECT_EQ(take(telnet), answers);
  EXPECT_EQ(telnet.modem_inputs(), 0) << "the server reported no modem inputs";
  EXPECT_FALSE(telnet.ready()) << "data waits until the speed is taken";
  feed(telnet, sub(bytes({101, 0, 0, 0x04, static_cast<char>(0xB0)})));
  EXPECT_TRUE(telnet.ready());

  // Later changes go alone; repeating a setting sends nothing.
  telnet.set_line(LineSettings{4800, 7, 'E', 2});
  EXPECT_EQ(take(telnet), sub(bytes({1, 0, 0, 0x12, static_cast<char>(0xC0)})) + sub(bytes({2, 7})) +
                              sub(bytes({3, 3})) + sub(bytes({4, 2})));
  telnet.set_modem_outputs(false, true);
  EXPECT_EQ(take(telnet), sub(bytes({5, 9})));
  telnet.set_modem_outputs(false, true);
  EXPECT_EQ(take(telnet), "");
}

TEST(TelnetComPort, ANewConnectionGetsEverythingAgain) {
  TelnetComPort telnet;
  telnet.start();
  telnet.set_line(pk232_line());
  feed(telnet, bytes({IAC, DO, COM}));
  feed(telnet, sub(bytes({101, 0, 0, 0x04, static_cast<char>(0xB0)})));
  ASSERT_TRUE(telnet.ready());
  telnet.start();
  EXPECT_FALSE(telnet.ready());
  take(telnet);
  feed(telnet, bytes({IAC, DO, COM}));
  EXPECT_EQ(take(telnet), sub(bytes({1, 0, 0, 0x04, static_cast<char>(0xB0)})) + sub(bytes({2, 8})) +
                              sub(bytes({3, 1})) + sub(bytes({4, 1})) + sub(bytes({5, 1})));
}

TEST(TelnetComPort, AServerWithoutTheOptionGetsDataAtOnce) {
  TelnetComPort telnet;
  telnet.start();
  take(telnet);
  feed(telnet, bytes({IAC, DONT, COM}));
  EXPECT_TRUE(telnet.ready());
  EXPECT_EQ(take(telnet), "") << "a refusal of our own offer is not answered";
}

// Data comes out whole however the stream is cut, with negotiation,
// subnegotiations holding IAC, and stray commands taken out.
TEST(TelnetComPort, NegotiationNeverReachesTheData) {
  const std::string stream = std::string("cmd:") + bytes({IAC, IAC}) + "x" + bytes({IAC, '\xF1'}) + "y" +
                             sub(bytes({107, static_cast<char>(0xB0)})) + "z" + sub(bytes({101, 0, 0, IAC, IAC, 0})) +
                             bytes({IAC, WILL, SGA}) + "\r\n" + bytes({IAC, SB, COM, 106, 0, IAC, 'q'}) + "!";
  // A subnegotiation cut short by IAC and a command ends there; the
  // command byte is no data.
  const std::string data = std::string("cmd:") + '\xFF' + "xyz\r\n" + "!";
  for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{4096}}) {
    TelnetComPort telnet;
    telnet.start();
    EXPECT_EQ(feed(telnet, stream, chunk), data) << "in pieces of " << chunk;
    EXPECT_EQ(telnet.modem_inputs(), 0xB0) << "in pieces of " << chunk;
  }
}

TEST(TelnetComPort, IacInDataAndSettingsIsDoubled) {
  TelnetComPort telnet;
  telnet.start();
  take(telnet);
  for (char c : std::string("A\xFF"
                            "B"))
    telnet.send_data(static_cast<uint8_t>(c));
  EXPECT_EQ(take(telnet), std::string("A\xFF\xFF"
                                      "B"));
  telnet.set_line(LineSettings{255, 8, 'N', 1});
  feed(telnet, bytes({IAC, DO, COM}));
  EXPECT_EQ(take(telnet).substr(0, 10), bytes({IAC, SB, COM, 1, 0, 0, 0, IAC, IAC, IAC}));
}

TEST(TelnetComPort, UnknownOptionsAreRefusedAndNothingIsAnsweredTwice) {
  TelnetComPort telnet;
  telnet.start();
  take(telnet);
  feed(telnet, bytes({IAC, DO, 24, IAC, WILL, 31, IAC, WILL, SGA, IAC, WILL, SGA, IAC, DO, COM, IAC, DO, COM}));
  EXPECT_EQ(take(telnet), bytes({IAC, WONT, 24, IAC, DONT, 31, IAC, DO, SGA}));
  feed(telnet, bytes({IAC, WONT, SGA, IAC, WONT, SGA}));
  EXPECT_EQ(take(telnet), bytes({IAC, DONT, SGA}));
}

}  // namespace
