// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// VESKA with a rig under Hamlib's control on its TS-440 line, as the
// operator meets it: Hamlib's dummy rig in-process, the dummy rig shared
// through rigctld with a second client (rigctl), and veska-sim's TS-440
// driven through Hamlib's TS-440 backend.
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "hamlib/hamlib_api.h"
#include "harness/hamlib.h"
#include "harness/operating_fixture.h"

namespace operating {
namespace {

using Clock = std::chrono::steady_clock;

class HamlibStationTest : public OperatingTest {
 protected:
  // veska with `line` as VESKA_COM2, past its start-up: the PK-232 in
  // Baudot, the rig in FSK. Its timers at a third by default: the rig is
  // polled three times a second and tried again every 0.6 s, a notice
  // shows for one.
  void start_on(const std::string& line, const char* time_scale = "0.3") {
    harness::StationOptions options;
    options.env["VESKA_COM2"] = line;
    options.env["VESKA_TIME_SCALE"] = time_scale;
    // The real clock: libfaketime's clock would also steer the backend's
    // timed waits.
    station = std::make_unique<harness::Station>(options);
    station->start();
    press(" ");
    ASSERT_TRUE(pk().wait_for("BAUDOT\r")) << pk().received();
    ASSERT_TRUE(term().wait_for_row(2, "BAUDOT")) << term().screen_text();
    ASSERT_TRUE(term().wait_for_row(2, "KHZ/FSK", 10000ms)) << "the rig's first report\n" << term().screen_text();
  }
  // The fixture's settle() and clear_lines() talk to a TS-440 on a
  // pseudo-terminal, which these stations do not have.

  std::string freq_field() { return term().text_at(3, 2, 17); }
  std::string ptt_field() { return term().text_at(49, 2, 4); }
  bool wait_freq(std::string_view text, harness::Duration timeout = 5000ms) {
    return term().wait_for_row(2, text, timeout);
  }

  void enter_frequency(std::string_view keys_text) {
    press(keys::F(7));
    answer("VFO A or B, Memory (A,B,M): ", keys_text);
    ASSERT_TRUE(wait_no_box()) << term().screen_text();
  }
};

// What rigctl, a second client of the rigctld at `address`, reads back.
std::string rigctl_reads(const std::string& address, const std::vector<std::string>& commands) {
  std::vector<std::string> args = {"-m", "2", "-r", address};
  args.insert(args.end(), commands.begin(), commands.end());
  return harness::rigctl(args).out;
}

void rigctl_sets(const std::string& address, const std::vector<std::string>& commands) {
  std::vector<std::string> args = {"-m", "2", "-r", address};
  args.insert(args.end(), commands.begin(), commands.end());
  harness::RunResult run = harness::rigctl(args);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.out, "") << "a setting prints nothing";
}

// Waits until what rigctl reads begins with `expected`.
bool rigctl_comes_to(const std::string& address, const std::vector<std::string>& commands,
                     const std::string& expected) {
  for (Clock::time_point give_up = Clock::now() + 5s; Clock::now() < give_up;)
    if (rigctl_reads(address, commands).rfind(expected, 0) == 0) return true;
  return false;
}

// The file of libhamlib that process `pid` has mapped, "" for none.
std::string mapped_libhamlib(const std::string& pid) {
  std::ifstream maps("/proc/" + pid + "/maps");
  EXPECT_TRUE(maps.good()) << "no maps for pid " << pid;
  for (std::string line; std::getline(maps, line);)
    if (size_t at = line.find('/'); at != std::string::npos && line.find("libhamlib", at) != std::string::npos)
      return line.substr(at);
  return "";
}

bool maps_libhamlib(pid_t pid) { return !mapped_libhamlib(std::to_string(pid)).empty(); }

// Hamlib is loaded when a hamlib: line is opened, and only then: a station
// without one does not pay its some 3 MB of resident memory.
TEST_F(HamlibStationTest, LibhamlibIsMappedOnlyWithAHamlibLine) {
  start();  // a TS-440 on a pseudo-terminal
  EXPECT_FALSE(maps_libhamlib(term().pid())) << "a station with no hamlib: line";
  station.reset();
  start_on("hamlib:1");
  EXPECT_TRUE(maps_libhamlib(term().pid())) << "a station with a hamlib: line";
  EXPECT_EQ(station->exit(), 0);
}

TEST_F(HamlibStationTest, TheDummyRigShowsAndTakesFrequencyModeAndPtt) {
  start_on("hamlib:1");
  enter_frequency("A14250\r");
  EXPECT_TRUE(wait_freq("14250.000 KHZ/FSK")) << freq_field();
  choose_mode('2');
  EXPECT_TRUE(wait_freq("14250.000 KHZ/USB")) << freq_field();
  EXPECT_EQ(ptt_field(), "RCVE");
  press(keys::F(10));
  EXPECT_TRUE(wait_freq("XMIT")) << ptt_field();
  press(keys::F(8));
  EXPECT_TRUE(wait_freq("RCVE")) << ptt_field();
  press(keys::kUp);
  EXPECT_TRUE(wait_freq("14250.010 KHZ/USB")) << freq_field();
  enter_frequency("B7040\r");
  EXPECT_TRUE(wait_freq(" 7040.000 KHZ/")) << "VFO B is shown once selected: " << freq_field();
  EXPECT_EQ(station->exit(), 0);
}

TEST_F(HamlibStationTest, SharedThroughRigctldBothProgramsMoveTheRig) {
  if (!harness::have_hamlib_programs()) GTEST_SKIP() << "rigctl and rigctld (libhamlib-utils) are not installed";
  harness::Rigctld rigctld;
  ASSERT_TRUE(rigctld.start());
  const std::string address = rigctld.address();
  start_on("hamlib:2@" + address);

  // Another program tunes the rig: the status line follows (at the next
  // poll, a second later; the deadline is for a busy machine).
  rigctl_sets(address, {"F", "7040000"});
  EXPECT_TRUE(wait_freq(" 7040.000 KHZ/FSK", 10s)) << freq_field();
  rigctl_sets(address, {"M", "CW", "0", "T", "1"});
  EXPECT_TRUE(wait_freq(" 7040.000 KHZ/CW ", 10s)) << freq_field();
  EXPECT_TRUE(wait_freq("XMIT", 10s)) << ptt_field();
  rigctl_sets(address, {"T", "0"});
  EXPECT_TRUE(wait_freq("RCVE", 10s)) << ptt_field();

  // VESKA moves the rig: the other program reads it back.
  enter_frequency("A14250.5\r");
  EXPECT_TRUE(rigctl_comes_to(address, {"f"}, "14250500\n"));
  choose_mode('1');
  EXPECT_TRUE(rigctl_comes_to(address, {"m"}, "LSB\n")) << rigctl_reads(address, {"m"});
  press(keys::F(10));
  EXPECT_TRUE(rigctl_comes_to(address, {"t"}, "1\n"));
  press(keys::F(8));
  EXPECT_TRUE(rigctl_comes_to(address, {"t"}, "0\n"));
  EXPECT_EQ(station->exit(), 0);
}

// Hamlib's dummy rig starts on 145 MHz: every digit is shown, and a
// frequency below 100 MHz afterwards leaves nothing of the wider one.
TEST_F(HamlibStationTest, AVhfFrequencyIsShownWithEveryDigit) {
  start_on("hamlib:1");
  EXPECT_EQ(term().text_at(2, 2, 19), " 145000.000 KHZ/FSK") << term().row_text(2);
  enter_frequency("A14250\r");
  ASSERT_TRUE(wait_freq("14250.000 KHZ/FSK")) << freq_field();
  EXPECT_EQ(term().text_at(2, 2, 19), " 14250.000 KHZ/FSK ") << "the field, columns 2 to 20";
  EXPECT_EQ(station->exit(), 0);
}

// F7 B sets VFO B and leaves VFO A alone, through a rigctld started as the
// README starts it and through one in VFO mode (-o) alike.
TEST_F(HamlibStationTest, VfoBIsSetThroughRigctldInEitherVfoMode) {
  if (!harness::have_hamlib_programs()) GTEST_SKIP() << "rigctl and rigctld (libhamlib-utils) are not installed";
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"-o"}}) {
    harness::Rigctld rigctld(options);
    ASSERT_TRUE(rigctld.start());
    const std::string address = rigctld.address();
    start_on("hamlib:2@" + address);
    enter_frequency("A14250\r");
    ASSERT_TRUE(wait_freq("14250.000 KHZ/FSK")) << freq_field();
    enter_frequency("B3700\r");
    EXPECT_TRUE(wait_freq(" 3700.000 KHZ/")) << "VFO B is shown once selected: " << freq_field();
    EXPECT_EQ(station->exit(), 0);
    // What each VFO holds, as another client of the rigctld reads it.
    const std::vector<std::string> both = options.empty() ? std::vector<std::string>{"V", "VFOA", "f", "V", "VFOB", "f"}
                                                          : std::vector<std::string>{"--vfo", "f", "VFOA", "f", "VFOB"};
    EXPECT_EQ(rigctl_reads(address, both), "14250000\n3700000\n") << (options.empty() ? "rigctld" : "rigctld -o");
    station.reset();
  }
}

TEST_F(HamlibStationTest, ARigctldThatGoesAwayIsShownAndComesBack) {
  if (!harness::have_hamlib_programs()) GTEST_SKIP() << "rigctl and rigctld (libhamlib-utils) are not installed";
  harness::Rigctld rigctld;
  ASSERT_TRUE(rigctld.start());
  start_on("hamlib:2@" + rigctld.address());
  ASSERT_TRUE(term().wait_for_row(25, "VESKA by QX0ZZ"));

  rigctld.stop();
  EXPECT_TRUE(term().wait_for_row(25, "COM2 (TS440) down: " + rigctld.address() + ": ", 10000ms))
      << term().row_text(25);
  ASSERT_TRUE(rigctld.start());  // a fresh dummy rig on the same port
  EXPECT_TRUE(term().wait_for_row(25, "VESKA by QX0ZZ", 10000ms)) << term().row_text(25);
  EXPECT_TRUE(wait_freq("KHZ/FM ", 5000ms)) << "the fresh rig as it is now: " << freq_field();
  EXPECT_EQ(station->exit(), 0);
}

TEST_F(HamlibStationTest, KeysAndReceivedTextStayLiveWhileTheRigHangs) {
  if (!harness::have_hamlib_programs()) GTEST_SKIP() << "rigctl and rigctld (libhamlib-utils) are not installed";
  harness::Rigctld rigctld;
  ASSERT_TRUE(rigctld.start());
  start_on("hamlib:2@" + rigctld.address());

  // A rig that has stopped answering: every Hamlib call now waits for its
  // time-out, seconds at a time.
  rigctld.signal(SIGSTOP);
  press(keys::kUp);  // a command for the hung rig
  press(keys::kUp);
  Clock::time_point sent = Clock::now();
  pk().write("CQ CQ DE QX1ABC\r");
  ASSERT_TRUE(term().wait_for_text("CQ CQ DE QX1ABC")) << term().screen_text();
  auto text_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
  sent = Clock::now();
  press(keys::F(1));
  ASSERT_TRUE(term().wait_for_text("HELP FK")) << term().screen_text();
  auto key_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
  // Shown for the record; the benchmark of liveness is the operator's eye.
  std::printf("with the rig hung: received text shown after %lld ms, a key's box after %lld ms\n",
              static_cast<long long>(text_ms), static_cast<long long>(key_ms));
  press(keys::kEscape);
  ASSERT_TRUE(wait_no_box()) << term().screen_text();
  // Leaving does not wait for the hung rig either.
  EXPECT_EQ(station->exit(), 0);
  rigctld.signal(SIGCONT);
}

TEST_F(HamlibStationTest, TheSimulatedTs440ThroughHamlibsTs440Backend) {
  harness::SimTs440 sim;
  ASSERT_FALSE(sim.path().empty());
  start_on("hamlib:2002@" + sim.path() + "?speed=4800");
  EXPECT_TRUE(wait_freq("14085.000 KHZ/FSK")) << freq_field();
  enter_frequency("A7040\r");
  EXPECT_TRUE(wait_freq(" 7040.000 KHZ/FSK")) << freq_field();
  choose_mode('2');
  EXPECT_TRUE(wait_freq(" 7040.000 KHZ/USB")) << freq_field();
  press(keys::F(10));
  EXPECT_TRUE(wait_freq("XMIT")) << ptt_field();
  press(keys::F(8));
  EXPECT_TRUE(wait_freq("RCVE")) << ptt_field();
  EXPECT_EQ(station->exit(), 0);
}

// A frequency the rig cannot take, refused by Hamlib's TS-440 backend or by
// the rig behind it: the bottom frame line says so, the status line stays.
// The refusal comes through Hamlib's retries: the two seconds it is waited
// for are kept whole.
TEST_F(HamlibStationTest, AFrequencyTheRigCannotTakeIsShownRefused) {
  harness::SimTs440 sim;
  ASSERT_FALSE(sim.path().empty());
  start_on("hamlib:2002@" + sim.path() + "?speed=4800", "1");
  pk().write("cmd:");  // the PK-232 has answered: no notice of its own
  EXPECT_TRUE(wait_freq("14085.000 KHZ/FSK")) << freq_field();
  enter_frequency("A45000\r");
  EXPECT_TRUE(term().wait_for_row(25, " 45000.000 KHZ REFUSED ")) << term().screen_text();
  EXPECT_EQ(freq_field(), "14085.000 KHZ/FSK");
  EXPECT_TRUE(term().wait_for_row(25, "VESKA by QX0ZZ", 10s)) << term().row_text(25);
  EXPECT_EQ(station->exit(), 0);
}

TEST(HamlibStartUp, ARigThatCannotBeReachedEndsStartUp) {
  struct Case {
    std::string line;
    std::string reason;  // in Hamlib's words, on standard error
  };
  const Case cases[] = {
      {"hamlib:999999", "no rig model 999999"},
      {"hamlib:2002@/nonexistent/ttyS9", "No such file or directory"},
      {"hamlib:2@127.0.0.1:1", "Connection refused"},
  };
  for (const Case& c : cases) {
    harness::TempDir dir;
    dir.write("VESKA.MSG", harness::station_file(dir));
    harness::PtyDevice pk232;
    harness::ProgramOptions options;
    options.argv = {VESKA_BINARY};
    options.cwd = dir.path();
    options.env = {{"VESKA_COM1", pk232.path()}, {"VESKA_COM2", c.line}, {"VESKA_PRN", dir.file("PRN.TXT")}};
    harness::RunResult run = harness::run_program(options, 60s);
    EXPECT_EQ(run.status, 1) << c.line;
    EXPECT_EQ(run.out, "Error Opening COM2 (TS440).\n") << c.line;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.line << ": " << run.err;
    // Hamlib takes two seconds to give up on a serial port: on a busy
    // machine the wait is named first.
    const std::string waiting = "veska: COM2: waiting for " + c.line.substr(c.line.find('@') + 1) + "\n";
    if (run.err.rfind(waiting, 0) == 0) run.err.erase(0, waiting.size());
    // One line of the reason, none of Hamlib's chatter; then the line's variable and the way to try without.
    EXPECT_EQ(run.err.substr(run.err.find('\n') + 1),
              "veska: COM2 is VESKA_COM2=" + c.line + "\nveska: to try VESKA without a radio: VESKA_COM2=sim:ts440\n")
        << run.err;
  }
}

// A machine without libhamlib, made for the test by hiding the library's
// file behind an empty one in a mount namespace of veska's own: a hamlib:
// line cannot be opened, and the reason says what to install.
TEST(HamlibStartUp, WithoutLibhamlibAHamlibLineEndsStartUp) {
  harness::ProgramOptions probe;
  probe.argv = {"unshare", "-rm", "true"};
  if (harness::run_program(probe).status != 0) GTEST_SKIP() << "no user and mount namespaces here (unshare -rm)";
  std::string error;
  ASSERT_NE(hamlib::hamlib_api(error), nullptr) << error;
  const std::string library = mapped_libhamlib("self");
  ASSERT_NE(library, "");

  harness::TempDir dir;
  dir.write("VESKA.MSG", harness::station_file(dir));
  harness::PtyDevice pk232;
  harness::ProgramOptions options;
  options.argv = {"unshare", "-rm",   "sh",        "-c", "mount --bind /dev/null \"$1\" && shift && exec \"$@\"",
                  "sh",      library, VESKA_BINARY};
  options.cwd = dir.path();
  options.env = {{"VESKA_COM1", pk232.path()}, {"VESKA_COM2", "hamlib:1"}, {"VESKA_PRN", dir.file("PRN.TXT")}};
  harness::RunResult run = harness::run_program(options);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out, "Error Opening COM2 (TS440).\n");
  const std::string reason = std::string("hamlib:1: cannot load ") + hamlib::kHamlibLibrary + ": ";
  EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(std::string("(install ") + hamlib::kHamlibPackage + ")\n"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace operating
