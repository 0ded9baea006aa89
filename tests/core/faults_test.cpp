// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The station on an operator's bad day: a file-size limit, a fatal signal,
// a full disk under the save file, a printer that never ends or stops
// taking text, and Alt-F2 given something that is no file. In each the
// station keeps what it was told to save or says what it could not, and
// nothing holds it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>

#include "core/station_screen.h"
#include "harness/terminal.h"

namespace {

using namespace std::chrono_literals;
using harness::Station;
using harness::StationOptions;
namespace keys = harness::keys;
using station_screen::gone;
using station_screen::print_field;
using station_screen::save_field;
using station_screen::shows;
using Clock = std::chrono::steady_clock;

constexpr size_t kRecord = 202;
constexpr char kSaveFailed[] = "Unable to Write Save File: Press any key to continue";
constexpr char kPrintFailed[] = "Unable to Write to Printer: Press any key to continue";

// Shows `prompt`, then the operator answers with `keys_sent`.
void answer(Station& s, const std::string& prompt, std::string_view keys_sent) {
  ASSERT_TRUE(s.term().wait_for_text(prompt, 10000ms)) << prompt << "\n" << s.term().screen_text();
  s.term().send(keys_sent);
}

// The terminal went to the program's screen and came back from it.
void expect_terminal_restored(Station& s) {
  const std::string& out = s.term().output();
  ASSERT_NE(out.rfind("\x1b[?1049h"), std::string::npos);
  EXPECT_LT(out.rfind("\x1b[?1049h"), out.rfind("\x1b[?1049l"));
}

void use_save_path(Station& s, const std::string& path) {
  std::string station = harness::station_file(s.dir);
  const std::string save = s.dir.file("SAVE.TXT");
  station.replace(station.find(save), save.size(), path);
  s.dir.write("VESKA.MSG", station);
}

// Polls `done` for up to `timeout`.
template <typename Done>
bool eventually(Done done, harness::Duration timeout = 10000ms) {
  const auto until = Clock::now() + timeout;
  while (Clock::now() < until) {
    if (done()) return true;
    usleep(20000);
  }
  return done();
}

// --- (1) the file-size limit and fatal signals ---

TEST(Faults, LogWritePastTheFileSizeLimitTakesTheFailurePath) {
  // 20 records are 4,040 bytes; under a limit of 4,096 the 21st reaches
  // the disk only in part. The program must not die of SIGXFSZ.
  StationOptions options;
  options.wrapper = {"prlimit", "--fsize=4096", "--"};
  Station s(options);
  const std::string twenty(20 * kRecord, 'R');
  s.dir.write("LOG.DAT", twenty);
  s.start_ready();
  s.term().send(keys::F(5));
  answer(s, "CALL SIGN: ", "DL1ABC\r");
  ASSERT_TRUE(gone(s, "CALL SIGN: "));
  s.term().send(keys::F(5));
  answer(s, "END/ABORT QSO? ", "E");
  answer(s, "NAME: ", "\r\r\r\r\r\r\r");
  answer(s, "Unable to Write Log File: Press any key to continue", " ");
  ASSERT_TRUE(s.term().wait_for_text("REDO/ABORT LOG ENTRY? "));
  EXPECT_EQ(s.dir.read("LOG.DAT"), twenty) << "cut back to whole records";
  s.term().send("A");
  ASSERT_TRUE(gone(s, "REDO/ABORT"));
  EXPECT_EQ(s.exit(), 0);
  expect_terminal_restored(s);
  EXPECT_EQ(s.dir.read("LOG.DAT"), twenty);
}

TEST(Faults, FatalSignalsRestoreTheTerminalFirst) {
  for (int signo : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGQUIT}) {
    Station s;
    s.start_ready();
    s.term().signal(signo);
    EXPECT_EQ(s.term().wait_exit(10000ms), 128 + signo) << signo;
    expect_terminal_restored(s);
  }
}

// --- (2) the save file ---

TEST(Faults, CaptureReachesTheFileWithinASecond) {
  Station s;
  s.start_ready();
  s.term().send(keys::AltF(6));
  ASSERT_TRUE(shows(s, 42, 2, "ON "));
  s.pk232.write("ON THE DISK\n");
  ASSERT_TRUE(s.term().wait_for_text("ON THE DISK"));
  // No key, no more text: the station is idle and the file has it anyway.
  EXPECT_TRUE(eventually([&] { return s.dir.read("SAVE.TXT") == "ON THE DISK\n"; }));
  EXPECT_TRUE(s.term().running());
  EXPECT_EQ(s.exit(), 0);
  EXPECT_EQ(s.dir.read("SAVE.TXT"), "ON THE DISK\n");
}

// On a full disk the text is refused when it is flushed. However short it
// is, and whenever it is refused (within the second, at switch-off), capture
// goes off with a message; at the exit, which waits for no key, the text
// is counted on standard error.
enum class Then { wait, switch_off, leave };

class SaveFileOnAFullDisk : public ::testing::TestWithParam<Then> {};

TEST_P(SaveFileOnAFullDisk, IsReported) {
  const Then then = GetParam();
  Station s;
  use_save_path(s, "/dev/full");
  s.start_ready();
  s.term().send(keys::AltF(6));
  ASSERT_TRUE(shows(s, 42, 2, "ON "));
  s.pk232.write("LOST?\n");
  ASSERT_TRUE(s.term().wait_for_text("LOST?"));
  if (then == Then::switch_off) s.term().send(keys::AltF(6));
  if (then == Then::leave) {
    s.term().send(keys::AltF(10));
    EXPECT_EQ(s.term().wait_exit(10000ms), 0) << s.term().screen_text();
    EXPECT_NE(s.term().screen_text().find("veska: save file: 6 bytes not taken, dropped"), std::string::npos)
        << s.term().screen_text();
    return;
  }
  answer(s, kSaveFailed, " ");
  ASSERT_TRUE(gone(s, "Unable to Write"));
  EXPECT_EQ(save_field(s), "OFF");
  s.pk232.write("AFTERWARDS\n");
  EXPECT_TRUE(s.term().wait_for_text("AFTERWARDS"));
  EXPECT_EQ(s.exit(), 0);
}

std::string when_refused(const ::testing::TestParamInfo<Then>& param) {
  switch (param.param) {
    case Then::wait: return "WithinTheSecond";
    case Then::switch_off: return "AtSwitchOff";
    case Then::leave: return "AtTheExit";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(Faults, SaveFileOnAFullDisk, ::testing::Values(Then::wait, Then::switch_off, Then::leave),
                         when_refused);

// --- (3) the printer ---

bool process_gone(pid_t pid) {
  if (kill(pid, 0) != 0) return errno == ESRCH;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_text, name, state;
  stat >> pid_text >> name >> state;
  return state == "Z";  // ended, not yet reaped by whoever inherited it
}

class PrinterCommandThatNeverEnds : public ::testing::TestWithParam<bool> {};

TEST_P(PrinterCommandThatNeverEnds, HoldsNeitherExitNorSignal) {
  const bool by_signal = GetParam();
  harness::TempDir pids;
  const std::string pid_file = pids.file("printer.pid");
  StationOptions options;
  options.env["VESKA_PRN"] = "|echo $$ > '" + pid_file + "'; exec sleep 20";
  Station s(options);
  s.start_ready();
  s.term().send(keys::AltF(8));
  ASSERT_TRUE(shows(s, 58, 2, "ON "));
  s.pk232.write("PRINTED\n");
  ASSERT_TRUE(s.term().wait_for_text("PRINTED"));
  ASSERT_TRUE(eventually([&] { return pids.exists("printer.pid") && !pids.read("printer.pid").empty(); }));
  const pid_t printer = static_cast<pid_t>(std::stol(pids.read("printer.pid")));
  const auto asked = Clock::now();
  if (by_signal) {
    s.term().signal(SIGTERM);
    EXPECT_EQ(s.term().wait_exit(15000ms), 128 + SIGTERM);
  } else {
    EXPECT_EQ(s.exit(), 0);
  }
  // The command would have run 20 s; the station's waits on the way out
  // come to half a second, the rest is slack for a busy machine.
  EXPECT_LT(Clock::now() - asked, 2s);
  EXPECT_TRUE(eventually([&] { return process_gone(printer); })) << "the printer command was ended";
}

INSTANTIATE_TEST_SUITE_P(Faults, PrinterCommandThatNeverEnds, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "Sigterm" : "AltF10");
                         });

// A command that has ended (its pipe refuses text, EPIPE, and SIGPIPE must
// not end the station), and a printer on a full disk.
class PrinterThatFailsToTakeText : public ::testing::TestWithParam<const char*> {};

TEST_P(PrinterThatFailsToTakeText, SwitchesPrintOff) {
  const char* printer = GetParam();
  StationOptions options;
  options.env["VESKA_PRN"] = printer;
  Station s(options);
  s.start_ready();
  s.term().send(keys::AltF(8));
  ASSERT_TRUE(shows(s, 58, 2, "ON "));
  s.pk232.write("NOT PRINTED\n");
  ASSERT_TRUE(s.term().wait_for_text("NOT PRINTED"));
  answer(s, kPrintFailed, " ");
  ASSERT_TRUE(gone(s, "Unable to Write"));
  EXPECT_EQ(print_field(s), "OFF");
  s.pk232.write("SCREEN ONLY\n");
  EXPECT_TRUE(s.term().wait_for_text("SCREEN ONLY"));
  EXPECT_EQ(s.exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, PrinterThatFailsToTakeText, ::testing::Values("|exit 0", "/dev/full"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           return std::string(param.index == 0 ? "CommandThatHasEnded" : "FullDisk");
                         });

// --- (4) Alt-F2 given no regular file ---

TEST(Faults, FileSendRefusesWhatIsNoRegularFile) {
  Station s;
  ASSERT_EQ(mkfifo(s.dir.file("FIFO").c_str(), 0600), 0);  // no writer: an open would wait for ever
  ASSERT_EQ(symlink("/dev/zero", s.dir.file("ZERO").c_str()), 0);  // a read would never end
  s.start_ready();
  s.term().send(keys::F(10));
  ASSERT_TRUE(s.pk232.wait_for("X\r"));
  s.pk232.settle();
  s.pk232.clear();
  for (const char* name : {"FIFO", "ZERO"}) {
    s.term().send(keys::AltF(2));
    answer(s, "FILE NAME: ", std::string(name) + "\r");
    answer(s, "Unable to Open File: Press any key to continue", " ");
    ASSERT_TRUE(gone(s, "FILE NAME: ")) << name;
  }
  // The station still works, and nothing went to the PK-232.
  s.pk232.write("STILL HERE\n");
  EXPECT_TRUE(s.term().wait_for_text("STILL HERE"));
  s.pk232.settle();
  EXPECT_EQ(s.pk232.received(), "");
  EXPECT_EQ(s.exit(), 0);
}

}  // namespace
