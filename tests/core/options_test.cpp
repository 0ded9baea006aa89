// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The command line of veska and veska-sim, as a shell user meets it: the
// real binaries, their exit status and what they print where.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness/terminal.h"

namespace {

using namespace harness;
using namespace std::chrono_literals;

// Runs `argv` in a station directory whose devices cannot be opened: an
// answer that needed the station file or a port shows up in its output.
RunResult run_in_station(std::vector<std::string> argv, bool with_station_file) {
  TempDir dir;
  if (with_station_file) dir.write("VESKA.MSG", station_file(dir));
  ProgramOptions options;
  options.argv = std::move(argv);
  options.cwd = dir.path();
  options.env = {{"VESKA_COM1", "/nonexistent/com1"},
                 {"VESKA_COM2", "/nonexistent/com2"},
                 {"VESKA_PRN", dir.file("PRINTER.TXT")}};
  return run_program(options);
}

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

int lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

TEST(CommandLine, HelpAndVersionAnswerWithoutStationFileOrPorts) {
  struct Case {
    std::vector<std::string> argv;
    std::string out_starts;
  };
  const Case cases[] = {
      {{VESKA_BINARY, "--help"}, "Usage: veska [-C DIR]\n"},
      {{VESKA_BINARY, "-h"}, "Usage: veska [-C DIR]\n"},
      {{VESKA_BINARY, "--version"}, "veska " VESKA_VERSION "\n"},
      {{VESKA_BINARY, "-V"}, "veska " VESKA_VERSION "\n"},
      // --help wins over a directory that does not exist: nothing is entered.
      {{VESKA_BINARY, "-C", "/nonexistent", "--help"}, "Usage: veska [-C DIR]\n"},
      {{VESKA_SIM_BINARY, "--help"}, "usage: veska-sim pk232|ts440"},
      {{VESKA_SIM_BINARY, "pk232", "--help"}, "usage: veska-sim pk232|ts440"},
      {{VESKA_SIM_BINARY, "--version"}, "veska-sim " VESKA_VERSION "\n"},
  };
  for (const Case& c : cases) {
    for (bool with_station_file : {false, true}) {
      const std::string what = c.argv[1] + (with_station_file ? " beside a station file" : "");
      RunResult r = run_in_station(c.argv, with_station_file);
      EXPECT_EQ(r.status, 0) << what;
      EXPECT_TRUE(starts_with(r.out, c.out_starts)) << what << "\n" << r.out;
      EXPECT_EQ(r.err, "") << what;
    }
  }
}

TEST(CommandLine, VersionIsOneLine) {
  EXPECT_EQ(run_in_station({VESKA_BINARY, "--version"}, false).out, "veska " VESKA_VERSION "\n");
  // Arguments that are no options are not used, and no error either.
  EXPECT_EQ(run_in_station({VESKA_BINARY, "station", "--version"}, false).out, "veska " VESKA_VERSION "\n");
  EXPECT_EQ(run_in_station({VESKA_SIM_BINARY, "--version"}, false).out,
            "veska-sim " VESKA_VERSION "\n");
}

TEST(CommandLine, UsageErrorsAreOneLineOnStandardErrorWithStatus2) {
  struct Case {
    std::vector<std::string> argv;
    std::string err_starts;
  };
  const Case cases[] = {
      {{VESKA_BINARY, "--bogus"}, "veska: unknown option '--bogus'"},
      {{VESKA_BINARY, "-x"}, "veska: unknown option '-x'"},
      {{VESKA_BINARY, "--help=yes"}, "veska: unknown option '--help=yes'"},
      {{VESKA_BINARY, "-C"}, "veska: option '-C' needs DIR"},
      {{VESKA_BINARY, "--directory"}, "veska: option '--directory' needs DIR"},
      {{VESKA_SIM_BINARY, "pk232", "--bogus", "1"}, "veska-sim: unknown option '--bogus'"},
      {{VESKA_SIM_BINARY, "pk232", "--seed"}, "veska-sim: option '--seed' needs a value"},
      {{VESKA_SIM_BINARY, "pk232", "extra"}, "veska-sim: unexpected argument 'extra'"},
      {{VESKA_SIM_BINARY, "radio"}, "veska-sim: radio: no such simulated device"},
  };
  for (const Case& c : cases) {
    RunResult r = run_in_station(c.argv, true);
    const std::string what = c.argv.back();
    EXPECT_EQ(r.status, 2) << what;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_TRUE(starts_with(r.err, c.err_starts)) << what << "\n" << r.err;
    EXPECT_EQ(lines(r.err), 1) << what << "\n" << r.err;
  }
}

TEST(CommandLine, DirectoryThatCannotBeEnteredIsOneLineAndStatus1) {
  TempDir dir;
  dir.write("NOT-A-DIRECTORY", "");
  for (const std::string& target : {std::string("/nonexistent/station"), dir.file("NOT-A-DIRECTORY")}) {
    RunResult r = run_in_station({VESKA_BINARY, "-C", target}, true);
    EXPECT_EQ(r.status, 1) << target;
    EXPECT_EQ(r.out, "") << target;
    EXPECT_TRUE(starts_with(r.err, "veska: cannot change to directory '" + target + "': ")) << r.err;
    EXPECT_EQ(lines(r.err), 1) << r.err;
  }
}

// -C DIR in every spelling reaches the station file in DIR: a directory
// without one gets the station-file template, status 1, as in DIR itself.
TEST(CommandLine, DirectoryInEverySpellingIsWhereTheStationFileIsLookedFor) {
  TempDir outer;
  std::filesystem::create_directory(outer.file("empty"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-C", "empty"}, {"-Cempty"}, {"--directory", "empty"},
        {"--directory=empty"}, {"-C", outer.path(), "-C", "empty"}}) {
    ProgramOptions options;
    options.argv = {VESKA_BINARY};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.cwd = outer.path();
    RunResult r = run_program(options);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_TRUE(starts_with(r.out, "UNABLE TO OPEN 'VESKA.MSG'\n")) << args[0] << "\n" << r.out;
  }
}

// The operator keeps the station directory elsewhere: veska -C station,
// started from its parent on the simulated station, finds the station file
// there and the relative paths it names (the save file) resolve there too.
TEST(CommandLine, StationDirectoryElsewhere) {
  TempDir outer;
  const std::string station = outer.file("station");
  std::filesystem::create_directory(station);
  std::string text = station_file(outer);  // absolute paths into outer ...
  const std::string save_line = outer.file("SAVE.TXT");
  text.replace(text.find(save_line), save_line.size(), "SAVE.TXT");  // ... but a relative save file
  std::ofstream(station + "/VESKA.MSG") << text;

  ProgramOptions options;
  options.argv = {VESKA_BINARY, "-C", "station"};
  options.cwd = outer.path();
  options.env = {{"VESKA_COM1", "sim:pk232?seed=7"},
                 {"VESKA_COM2", "sim:ts440"},
                 {"VESKA_PRN", outer.file("PRINTER.TXT")}};
  Terminal t(options);
  ASSERT_TRUE(t.wait_for_text("Press any key to initialize PK232", 10s)) << t.screen_text();
  t.send(" ");
  ASSERT_TRUE(t.wait_for_row(2, "BAUDOT", 10s)) << t.screen_text();
  t.send(keys::AltF(6));
  ASSERT_TRUE(t.wait_for_row(2, "ON ")) << t.screen_text();
  EXPECT_EQ(t.text_at(42, 2, 3), "ON ");
  EXPECT_TRUE(std::filesystem::exists(station + "/SAVE.TXT"));
  EXPECT_FALSE(std::filesystem::exists(outer.file("SAVE.TXT")));
  t.send(keys::AltF(10));
  EXPECT_EQ(t.wait_exit(10s), 0);
}

}  // namespace
