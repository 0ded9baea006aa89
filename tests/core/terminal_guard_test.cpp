// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
//
// The operator's terminal as the station needs it, and as an unlucky link
// or an attacker makes it: too small for the screen, no terminal at all, a
// terminal that cannot place the cursor, one that stops reading, and its
// own answers arriving slowly or malformed. Nothing acts that the operator
// cannot see, and nothing the terminal does holds the station.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "core/station_screen.h"
#include "harness/terminal.h"

namespace {

using namespace std::chrono_literals;
using harness::Station;
using harness::StationOptions;
namespace keys = harness::keys;
using station_screen::gone;
using station_screen::shows;
using Clock = std::chrono::steady_clock;

constexpr char kPrompt[] = "Press any key to initialize PK232";

size_t bells(Station& s) {
  s.term().pump();
  return static_cast<size_t>(std::count(s.term().output().begin(), s.term().output().end(), '\a'));
}

// Pumps the terminal until it has rung more than `before` bells.
bool rings_past(Station& s, size_t before) {
  const auto until = Clock::now() + 10s;
  while (Clock::now() < until) {
    if (bells(s) > before) return true;
    s.term().pump_wait(20ms);
  }
  return false;
}

// Waits for the program to end without reading the terminal: its status,
// or -1 once `timeout` has passed.
int ended_unread(Station& s, harness::Duration timeout) {
  const auto until = Clock::now() + timeout;
  while (s.term().running()) {
    if (Clock::now() >= until) return -1;
    std::this_thread::sleep_for(10ms);
  }
  return s.term().wait_exit(0ms);
}

StationOptions small_terminal() {
  StationOptions options;
  options.rows = 20;
  options.cols = 60;
  return options;
}

// --- too small for the screen ---

TEST(SmallTerminal, TheStartUpQuestionWaitsUntilTheScreenCanBeSeen) {
  Station s(small_terminal());
  s.launch();
  ASSERT_TRUE(s.term().wait_for_text("VESKA needs an 80x25 terminal; this one is 60x20", 10s))
      << s.term().screen_text();
  const size_t before = bells(s);
  s.term().send(" ");
  ASSERT_TRUE(rings_past(s, before)) << "the key is refused with a bell";

  s.term().resize(22, 70);
  ASSERT_TRUE(s.term().wait_for_text("this one is 70x22")) << s.term().screen_text();
  s.term().resize(25, 80);
  ASSERT_TRUE(s.term().wait_for_text(kPrompt)) << "the question still waits:\n" << s.term().screen_text();
  EXPECT_EQ(s.pk232.received().find("DAYTIME"), std::string::npos) << "nobody answered it";
  s.term().send(" ");
  EXPECT_TRUE(s.pk232.wait_for("BAUDOT\r")) << s.pk232.received();
  EXPECT_EQ(s.exit(), 0);
}

TEST(SmallTerminal, KeysGoUnusedWhileReceivedTextGoesOnToTheScreenAndTheSaveFile) {
  Station s;
  s.start_ready();
  s.term().send(keys::AltF(6));
  ASSERT_TRUE(shows(s, 42, 2, "ON "));
  s.term().resize(20, 60);
  ASSERT_TRUE(s.term().wait_for_text("VESKA needs an 80x25 terminal; this one is 60x20"));
  s.pk232.write("HEARD WHILE SMALL\r\n");
  const size_t before = bells(s);
  // F3 would call CQ on the air, F10 key the transmitter, F5 ask for a call.
  s.term().send(keys::F(3) + keys::F(10) + keys::F(5));
  ASSERT_TRUE(rings_past(s, before));
  s.term().resize(25, 80);
  ASSERT_TRUE(s.term().wait_for_text("HEARD WHILE SMALL")) << s.term().screen_text();
  EXPECT_TRUE(s.term().wait_for_row(25, "VESKA by QX0ZZ")) << "the screen is whole again:\n" << s.term().screen_text();
  EXPECT_TRUE(s.term().running());
  s.term().send(keys::F(7));  // a key now acts: the VFO question
  ASSERT_TRUE(s.term().wait_for_text("VFO A or B, Memory (A,B,M):"));
  s.term().send(keys::kEscape);
  ASSERT_TRUE(gone(s, "VFO A or B"));
  s.pk232.settle();
  EXPECT_EQ(s.pk232.received().find("CQ"), std::string::npos) << s.pk232.received();
  EXPECT_EQ(s.pk232.received().find("X\r"), std::string::npos) << s.pk232.received();
  EXPECT_EQ(s.exit(), 0);
  EXPECT_EQ(s.dir.read("SAVE.TXT"), "HEARD WHILE SMALL\r\n");
}

// The way out stays: Alt-F10 and Ctrl-C end the program as Alt-F10 does
// at full size, the contact in progress logged as ended (no form can be
// seen), both lines closed, status 0.
class SmallTerminalWayOut : public ::testing::TestWithParam<const char*> {};

TEST_P(SmallTerminalWayOut, EndsTheProgramAndLogsTheContact) {
  Station s;
  s.start_ready();
  s.term().send(keys::F(5));
  ASSERT_TRUE(s.term().wait_for_text("CALL SIGN: "));
  s.term().send("ql4vk\r");
  ASSERT_TRUE(shows(s, 23, 2, "QL4VK"));
  s.term().resize(20, 60);
  ASSERT_TRUE(s.term().wait_for_text("VESKA needs an 80x25 terminal; this one is 60x20"));
  s.term().send(GetParam() == std::string("alt-f10") ? keys::AltF(10) : std::string("\x03"));
  EXPECT_EQ(s.term().wait_exit(5s), 0);
  EXPECT_TRUE(s.pk232.wait_hangup());
  EXPECT_TRUE(s.ts440.wait_hangup());
  const std::string log = s.dir.read("LOG.DAT");
  ASSERT_EQ(log.size(), 202u);
  EXPECT_EQ(std::string(log.c_str() + 45), "QL4VK");
  EXPECT_NE(log[38], '\0') << "time_off stamped";
}

INSTANTIATE_TEST_SUITE_P(Keys, SmallTerminalWayOut, ::testing::Values("alt-f10", "ctrl-c"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           return std::string(param.param) == "alt-f10" ? "AltF10" : "CtrlC";
                         });

// --- no terminal, or none that can be drawn on ---

// veska under a shell in a terminal, with its standard streams as
// `redirect` makes them; what it wrote on standard error shows on the
// terminal, the status after it.
struct Refusal {
  const char* what;
  std::string command;  // veska is "$0"; its status goes to the terminal
  std::string term;
  std::string message;
};

class StartUpWithoutATerminal : public ::testing::TestWithParam<Refusal> {};

TEST_P(StartUpWithoutATerminal, IsOneLineOnStandardErrorAndNothingSent) {
  const Refusal& c = GetParam();
  StationOptions options;
  options.term = c.term;
  options.wrapper = {"sh", "-c", c.command + "; exec sleep 5"};
  Station s(options);
  s.launch();
  ASSERT_TRUE(s.term().wait_for_text("status ", 10s)) << s.term().screen_text();
  const std::string screen = s.term().screen_text();
  EXPECT_NE(screen.find("veska: " + c.message + " "), std::string::npos) << c.what << "\n" << screen;
  EXPECT_NE(screen.find("status 1"), std::string::npos) << screen;
  EXPECT_EQ(s.term().output().find("\x1b[?1049h"), std::string::npos) << "the screen was never taken";
  EXPECT_TRUE(s.pk232.wait_hangup()) << "both lines were opened and closed";
  EXPECT_EQ(s.pk232.received(), "") << c.what;
  EXPECT_EQ(s.ts440.received(), "") << c.what;
}

std::string refusal_name(const ::testing::TestParamInfo<Refusal>& param) {
  static const char* const names[] = {"OutputPiped", "InputFromAFile", "DumbTerminal"};
  return names[param.index];
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, StartUpWithoutATerminal,
    ::testing::Values(Refusal{"its output piped (veska | tee)", "{ \"$0\"; echo \"status $?\" >&2; } | cat >/dev/null",
                              "xterm-256color", "standard output is not a terminal"},
                      Refusal{"its input from a file", "\"$0\" </dev/null; echo \"status $?\"", "xterm-256color",
                              "standard input is not a terminal"},
                      Refusal{"TERM=dumb", "\"$0\"; echo \"status $?\"", "dumb",
                              "TERM=dumb cannot place the cursor (its terminfo entry has no cup)"}),
    refusal_name);

// --- a terminal that stops reading ---

enum class Ending { sigterm, sighup, alt_f10 };

class TerminalThatStopsReading : public ::testing::TestWithParam<Ending> {};

// A frozen link: the terminal takes nothing more while the PK-232 floods
// the receive pane. The station still ends when told, and a contact open
// at a signal is in the log.
TEST_P(TerminalThatStopsReading, HoldsNeitherTheStationNorItsEnd) {
  const Ending ending = GetParam();
  Station s;
  s.start_ready();
  if (ending != Ending::alt_f10) {
    s.term().send(keys::F(5));
    ASSERT_TRUE(s.term().wait_for_text("CALL SIGN: "));
    s.term().send("DL1ABC\r");
    ASSERT_TRUE(gone(s, "CALL SIGN: "));
  }
  // From here on the terminal is never read until the program has ended.
  // Received text and screens repainted for a new size fill what it holds.
  const std::string line = "FLOOD FLOOD FLOOD FLOOD FLOOD FLOOD FLOOD FLOOD FLOOD FLOOD FLOOD\r\n";
  const auto until = Clock::now() + 30s;
  size_t held = 0;
  int quiet_rounds = 0;
  for (int round = 0; quiet_rounds < 20 && Clock::now() < until; ++round) {
    s.term().resize(round % 2 ? 26 : 25, round % 2 ? 81 : 80);
    for (int i = 0; i < 20; ++i) s.pk232.write(line);
    const size_t now_held = s.term().unread();
    quiet_rounds = now_held > held ? 0 : quiet_rounds + 1;
    held = std::max(held, now_held);
  }
  ASSERT_GE(held, 4000u) << "the terminal was never full (its line discipline holds 4 KB)";
  // The station still takes what the PK-232 sends, far more than its line
  // holds.
  std::string flood;
  while (flood.size() < 400 * 1024) flood += line;
  const auto started = Clock::now();
  s.pk232.write(flood);
  ASSERT_LT(Clock::now() - started, 5s) << "the station stopped taking received text";

  switch (ending) {
    case Ending::sigterm: s.term().signal(SIGTERM); break;
    case Ending::sighup: s.term().signal(SIGHUP); break;
    case Ending::alt_f10: s.term().send(keys::AltF(10)); break;
  }
  const int status = ended_unread(s, 15s);
  ASSERT_NE(status, -1) << "still running";
  if (ending == Ending::alt_f10) {
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(s.dir.exists("LOG.DAT"));
  } else {
    EXPECT_EQ(status, 128 + (ending == Ending::sigterm ? SIGTERM : SIGHUP));
    EXPECT_NE(s.dir.read("LOG.DAT").find("DL1ABC"), std::string::npos) << "the open contact is logged";
    EXPECT_EQ(s.dir.read("LOG.DAT").size(), 202u);
  }
}

std::string ending_name(const ::testing::TestParamInfo<Ending>& param) {
  static const char* const names[] = {"Sigterm", "Sighup", "AltF10"};
  return names[static_cast<int>(param.param)];
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalThatStopsReading,
                         ::testing::Values(Ending::sigterm, Ending::sighup, Ending::alt_f10), ending_name);

// --- the terminal's own answers ---

// The margins answer, as a slow link delivers it: a byte every 20 ms.
void dribble(Station& s, const std::string& bytes) {
  for (char b : bytes) {
    s.term().send(std::string(1, b));
    std::this_thread::sleep_for(20ms);  // the link's pace, not a wait for anything
  }
}

StationOptions answering_late() {
  StationOptions options;
  options.answers_mode_queries = false;  // the test answers, in its own time
  return options;
}

// Neither a slow answer nor a garbled one (a control or a byte past ASCII
// inside it) answers the start-up question; only a whole one turns the
// margins on.
TEST(TerminalAnswers, AMarginsAnswerAnswersNoQuestion) {
  struct Case {
    const char* what;
    std::string answer;
    bool margins;
  };
  const Case cases[] = {
      {"whole", "\x1b[?69;2$y", true},
      {"holding BEL", "\x1b[?69;2\x07$y", false},
      {"holding NUL", std::string("\x1b[?69\0;2$y", 10), false},
      {"holding 0xFF", "\x1b[\xff?69;2$y", false},
  };
  for (const Case& c : cases) {
    Station s(answering_late());
    s.start();
    dribble(s, c.answer);
    s.term().settle(100ms);
    EXPECT_TRUE(s.term().wait_for_text(kPrompt)) << c.what << ": still asked";
    EXPECT_EQ(s.pk232.received().find("DAYTIME"), std::string::npos) << c.what;
    EXPECT_EQ(s.term().output().find("\x1b[?69h") != std::string::npos, c.margins) << c.what;
    s.term().send(" ");
    EXPECT_TRUE(s.pk232.wait_for("BAUDOT\r")) << c.what;
    EXPECT_EQ(s.exit(), 0) << c.what;
  }
}

TEST(TerminalAnswers, LateSlowOrMalformedAnswersAreNeverTypedIntoAField) {
  Station s(answering_late());
  s.start_ready();
  s.term().send(keys::F(5));
  ASSERT_TRUE(s.term().wait_for_text("CALL SIGN: "));
  s.term().send("DL");
  dribble(s, "\x1b[?69;2$y");
  s.term().send("1\x1b[?69;2;" + std::string(4000, '7') + "$y");  // far too long to be a key
  s.term().send(std::string("\x1b[?69;2\x07$yA\x1b[?69\0;2$yB\x1b[\xff?69;2$y", 32));  // garbled
  s.term().send(
      "\x1b]11;rgb:0000/0000/0000\x1b\\"
      "C\x1bP1$r0m\x1b\\"
      "\r");
  ASSERT_TRUE(gone(s, "CALL SIGN: ")) << s.term().screen_text();
  EXPECT_EQ(s.term().text_at(23, 2, 8), "DL1ABC  ") << s.term().screen_text();
  s.term().send(keys::F(5));
  ASSERT_TRUE(s.term().wait_for_text("END/ABORT QSO? "));
  s.term().send("A");
  ASSERT_TRUE(gone(s, "END/ABORT"));
  EXPECT_EQ(s.exit(), 0);
}

}  // namespace
