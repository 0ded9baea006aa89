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

// The copy is offered its text for ten seconds, the station working on
// meanwhile; then the copy fails once with its message and goes off.
TEST_P(OutputThatTakesNothing, FailsOnceAndHoldsNothing) {
  const Stuck stuck = GetParam();
  harness::TempDir outputs;
  const std::string fifo = outputs.file("FIFO");
  StalledFifo stalled(fifo);
  ASSERT_TRUE(stalled.ready());
  harness::PtyDevice printer;  // held by the test, never read
  StationOptions options;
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

// A printer that takes nothing holds neither a signal nor Alt-F10: the
// text it never took is told at Alt-F10, and a contact open at SIGTERM is
// logged.
TEST(Outputs, APrinterThatTakesNothingHoldsNoEnd) {
  for (const bool by_signal : {true, false}) {
    harness::PtyDevice printer;
    StationOptions options;
    options.env["VESKA_PRN"] = printer.path();
    Station s(options);
    s.start_ready();
    s.term().send(keys::AltF(8));
    ASSERT_TRUE(shows(s, 58, 2, "ON "));
    receive(s, 20 * 1024, "LAST LINE");
    if (by_signal) {
      s.term().send(keys::F(5));
      ASSERT_TRUE(s.term().wait_for_text("CALL SIGN: "));
      s.term().send("DL1ABC\r");
      ASSERT_TRUE(gone(s, "CALL SIGN: "));
      s.term().signal(SIGTERM);
      EXPECT_EQ(s.term().wait_exit(15s), 128 + SIGTERM);
      EXPECT_EQ(s.dir.read("LOG.DAT").size(), 202u);
    } else {
      s.term().send(keys::AltF(10));
      ASSERT_TRUE(s.term().wait_for_text(kPrintFailed, 15s)) << s.term().screen_text();
      s.term().send(" ");
      EXPECT_EQ(s.term().wait_exit(15s), 0);
    }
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
