// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
//
// Outputs that do not take what the station writes, and copies named onto
// the log: a printer that is a pseudo-terminal nobody reads or a FIFO whose
// reader never reads, a save file on such a FIFO, FIFOs without a reader,
// and VESKA_ADIF, VESKA_PRN or the save file naming the log file itself.
// Nothing holds the station, each failure is told once with its message,
// and the log holds records only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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

constexpr char kPrintFailed[] = "Unable to Write to Printer: Press any key to continue";
constexpr char kSaveFailed[] = "Unable to Write Save File: Press any key to continue";

using harness::StalledFifo;

void use_save_path(Station& s, const std::string& path) {
  std::string station = harness::station_file(s.dir);
  const std::string save = s.dir.file("SAVE.TXT");
  station.replace(station.find(save), save.size(), path);
  s.dir.write("VESKA.MSG", station);
}

// Received text the station shows while its copy goes nowhere.
void receive(Station& s, size_t bytes, const std::string& last) {
  const std::string line = "RECEIVED TEXT FOR A COPY THAT TAKES NOTHING\r\n";
  std::string text;
  while (text.size() < bytes) text += line;
  s.pk232.write(text + last + "\r\n");
  ASSERT_TRUE(s.term().wait_for_text(last, 10s)) << s.term().screen_text();
}

// A key acts while the copy is stuck: the VFO question opens and closes.
void station_is_live(Station& s) {
  s.term().send(keys::F(7));
  ASSERT_TRUE(s.term().wait_for_text("VFO A or B, Memory (A,B,M):")) << s.term().screen_text();
  s.term().send(keys::kEscape);
  ASSERT_TRUE(gone(s, "VFO A or B"));
}

enum class Stuck { printer_pty, printer_fifo, save_fifo };

class OutputThatTakesNothing : public ::testing::TestWithParam<Stuck> {};

// The copy is offered its text for ten seconds (two here, on a fifth of
// the time), the station working on meanwhile; then the copy fails once
// with its message and goes off.
TEST_P(OutputThatTakesNothing, FailsOnceAndHoldsNothing) {
  const Stuck stuck = GetParam();
  harness::TempDir outputs;
  const std::string fifo = outputs.file("FIFO");
  StalledFifo stalled(fifo);
  ASSERT_TRUE(stalled.ready());
  harness::PtyDevice printer;  // held by the test, never read
  StationOptions options;
  options.env["VESKA_TIME_SCALE"] = "0.2";
  if (stuck == Stuck::printer_pty) options.env["VESKA_PRN"] = printer.path();
  if (stuck == Stuck::printer_fifo) options.env["VESKA_PRN"] = fifo;
  Station s(options);
  if (stuck == Stuck::save_fifo) use_save_path(s, fifo);
  s.start_ready();
  const bool save = stuck == Stuck::save_fifo;
  s.term().send(keys::AltF(save ? 6 : 8));
  ASSERT_TRUE(shows(s, save ? 42 : 58, 2, "ON "));
  // More than a pseudo-terminal's buffer holds.
  receive(s, 20 * 1024, "LAST LINE");
  station_is_live(s);
  const char* message = save ? kSaveFailed : kPrintFailed;
  ASSERT_TRUE(s.term().wait_for_text(message, 30s)) << s.term().screen_text();
  s.term().send(" ");
  ASSERT_TRUE(gone(s, message));
  EXPECT_EQ(save ? save_field(s) : print_field(s), "OFF");
  receive(s, 0, "AFTERWARDS");
  s.term().settle(300ms);
  EXPECT_EQ(s.term().screen_text().find("Unable to"), std::string::npos) << "told once";
  EXPECT_EQ(s.exit(), 0);
}

std::string stuck_name(const ::testing::TestParamInfo<Stuck>& param) {
  static const char* const names[] = {"PrinterPtyNobodyReads", "PrinterFifoNobodyReads", "SaveFileFifoNobodyReads"};
  return names[static_cast<int>(param.param)];
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputThatTakesNothing,
                         ::testing::Values(Stuck::printer_pty, Stuck::printer_fifo, Stuck::save_fifo), stuck_name);

// The count in "veska: WHAT: N bytes not taken, dropped" on the screen the
// program leaves behind; -1 when there is no such line.
long dropped(Station& s, const std::string& what) {
  const std::string screen = s.term().screen_text();
  const std::string head = "veska: " + what + ": ";
  const size_t at = screen.find(head);
  if (at == std::string::npos) return -1;
  const size_t end = screen.find(" bytes not taken, dropped", at);
  if (end == std::string::npos) return -1;
  return std::stol(screen.substr(at + head.size(), end - at - head.size()));
}

// A printer, a save file and an ADIF copy that take nothing hold neither
// Alt-F10 nor a signal: the program ends within a second, no dialogue
// waits for a key, what each did not take is dropped and counted on
// standard error, and a contact open at SIGTERM is logged.
TEST(Outputs, OutputsThatTakeNothingHoldNoEnd) {
  for (const bool by_signal : {false, true}) {
    harness::TempDir outputs;
    StalledFifo save(outputs.file("SAVE"));
    StalledFifo adif(outputs.file("ADIF"));
    ASSERT_TRUE(save.ready() && adif.ready());
    harness::PtyDevice printer;  // held by the test, never read
    StationOptions options;
    options.env["VESKA_PRN"] = printer.path();
    options.env["VESKA_ADIF"] = outputs.file("ADIF");
    Station s(options);
    use_save_path(s, outputs.file("SAVE"));
    s.start_ready();
    s.term().send(keys::AltF(6) + keys::AltF(8));
    ASSERT_TRUE(shows(s, 42, 2, "ON "));
    ASSERT_TRUE(shows(s, 58, 2, "ON "));
    receive(s, 20 * 1024, "LAST LINE");
    s.term().send(keys::F(5));
    ASSERT_TRUE(s.term().wait_for_text("CALL SIGN: "));
    s.term().send("DL1ABC\r");
    ASSERT_TRUE(gone(s, "CALL SIGN: "));
    const Clock::time_point asked = Clock::now();
    if (by_signal) {
      s.term().signal(SIGTERM);
      EXPECT_EQ(s.term().wait_exit(10s), 128 + SIGTERM) << s.term().screen_text();
    } else {
      s.term().send(keys::AltF(10));
      ASSERT_TRUE(s.term().wait_for_text("END/ABORT QSO? ")) << s.term().screen_text();
      s.term().send("A");
      EXPECT_EQ(s.term().wait_exit(10s), 0) << "no key asked for: " << s.term().screen_text();
    }
    // The program's own waits come to 0.8 s at most; the rest is slack
    // for a busy machine.
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
    EXPECT_LT(took, 2000ms) << (by_signal ? "SIGTERM" : "Alt-F10");
    std::printf("%s to the end of the program: %lld ms\n", by_signal ? "SIGTERM" : "Alt-F10",
                static_cast<long long>(took.count()));
    EXPECT_EQ(s.term().screen_text().find("Unable to"), std::string::npos) << s.term().screen_text();
    EXPECT_GT(dropped(s, "save file"), 0) << s.term().screen_text();
    EXPECT_GT(dropped(s, "printer"), 0) << s.term().screen_text();
    // Only the contact logged at the signal went to the ADIF copy.
    EXPECT_EQ(dropped(s, "ADIF copy") > 0, by_signal) << s.term().screen_text();
    EXPECT_EQ(s.dir.exists("LOG.DAT") ? s.dir.read("LOG.DAT").size() : 0u, by_signal ? 202u : 0u);
  }
}

// A FIFO without a reader is refused at its open, at once: the printer at
// start-up (the station starts, without one), the save file at Alt-F6.
TEST(Outputs, AFifoWithoutAReaderIsRefusedAtOnce) {
  harness::TempDir outputs;
  ASSERT_EQ(::mkfifo(outputs.file("PRN").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(outputs.file("SAVE").c_str(), 0600), 0);
  StationOptions options;
  options.env["VESKA_PRN"] = outputs.file("PRN");
  Station s(options);
  use_save_path(s, outputs.file("SAVE"));
  s.start_ready();
  s.term().send(keys::AltF(8));
  ASSERT_TRUE(s.term().wait_for_text("Unable to Open Printer: Press any key to continue"));
  s.term().send(" ");
  ASSERT_TRUE(gone(s, "Unable to Open"));
  s.term().send(keys::AltF(6));
  ASSERT_TRUE(s.term().wait_for_text("Unable to Open Save File: Press any key to continue"));
  s.term().send(" ");
  ASSERT_TRUE(gone(s, "Unable to Open"));
  EXPECT_EQ(save_field(s), "OFF");
  EXPECT_EQ(print_field(s), "OFF");
  EXPECT_EQ(s.exit(), 0);
}

// --- copies named onto the log ---

struct OntoTheLog {
  const char* what;
  std::string variable;  // VESKA_ADIF, VESKA_PRN, or "" for the save file
  std::string name;  // relative to the station directory
  const char* shown;  // how the message names the copy
};

class CopyOntoTheLog : public ::testing::TestWithParam<OntoTheLog> {};

TEST_P(CopyOntoTheLog, IsRefusedAtStartUpAndTheLogIsUntouched) {
  const OntoTheLog& c = GetParam();
  harness::TempDir dir;
  std::string station = harness::station_file(dir);
  const std::string record(202, 'R');
  dir.write("LOG.DAT", record);
  ASSERT_EQ(::symlink("LOG.DAT", dir.file("LINK.DAT").c_str()), 0);
  ASSERT_EQ(::link(dir.file("LOG.DAT").c_str(), dir.file("HARD.DAT").c_str()), 0);
  harness::ProgramOptions options;
  options.argv = {VESKA_BINARY};
  options.cwd = dir.path();
  harness::PtyDevice pk232, ts440;
  options.env = {{"VESKA_COM1", pk232.path()}, {"VESKA_COM2", ts440.path()}, {"VESKA_PRN", "/dev/null"}};
  if (c.variable.empty()) {
    const std::string save = dir.file("SAVE.TXT");
    station.replace(station.find(save), save.size(), c.name);
  } else {
    options.env[c.variable] = c.name;
  }
  dir.write("VESKA.MSG", station);
  harness::RunResult r = harness::run_program(options);
  EXPECT_EQ(r.status, 1) << c.what;
  EXPECT_EQ(r.out, "") << c.what;
  EXPECT_EQ(r.err, "veska: " + std::string(c.shown) + " " + c.name + " is the log file " + dir.file("LOG.DAT") +
                       "; only the log writes there\n")
      << c.what;
  EXPECT_EQ(dir.read("LOG.DAT"), record) << c.what;
}

std::string onto_name(const ::testing::TestParamInfo<OntoTheLog>& param) {
  static const char* const names[] = {"AdifByName", "AdifThroughASymlink", "AdifThroughAHardLink", "PrinterFile",
                                      "SaveFile"};
  return names[param.index];
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, CopyOntoTheLog,
    ::testing::Values(OntoTheLog{"VESKA_ADIF=LOG.DAT", "VESKA_ADIF", "LOG.DAT", "VESKA_ADIF"},
                      OntoTheLog{"VESKA_ADIF through a symbolic link", "VESKA_ADIF", "LINK.DAT", "VESKA_ADIF"},
                      OntoTheLog{"VESKA_ADIF through a hard link", "VESKA_ADIF", "HARD.DAT", "VESKA_ADIF"},
                      OntoTheLog{"VESKA_PRN=LOG.DAT would cut the log off", "VESKA_PRN", "./LOG.DAT", "VESKA_PRN"},
                      OntoTheLog{"the save file is the log", "", "LOG.DAT", "the save file"}),
    onto_name);

// Before the first contact there is no log file yet: the same name is the
// same file all the same.
TEST(Outputs, AnAdifCopyNamedAsTheLogBeforeItExistsIsRefused) {
  harness::TempDir dir;
  dir.write("VESKA.MSG", harness::station_file(dir));
  harness::ProgramOptions options;
  options.argv = {VESKA_BINARY};
  options.cwd = dir.path();
  options.env = {{"VESKA_COM1", "sim:pk232"}, {"VESKA_COM2", "sim:ts440"}, {"VESKA_ADIF", "./LOG.DAT"}};
  harness::RunResult r = harness::run_program(options);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("veska: VESKA_ADIF ./LOG.DAT is the log file"), std::string::npos) << r.err;
  EXPECT_FALSE(dir.exists("LOG.DAT"));
}

}  // namespace
