// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The command line of veska and veska-sim, as a shell user meets it: the
// real binaries, their exit status and what they print where.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "export/export.h"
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
  options.env = {
      {"VESKA_COM1", "/nonexistent/com1"}, {"VESKA_COM2", "/nonexistent/com2"}, {"VESKA_PRN", dir.file("PRINTER.TXT")}};
  return run_program(options);
}

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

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
  EXPECT_EQ(run_in_station({VESKA_SIM_BINARY, "--version"}, false).out, "veska-sim " VESKA_VERSION "\n");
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
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-C", "empty"},
                                               {"-Cempty"},
                                               {"--directory", "empty"},
                                               {"--directory=empty"},
                                               {"-C", outer.path(), "-C", "empty"}}) {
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
  options.env = {
      {"VESKA_COM1", "sim:pk232?seed=7"}, {"VESKA_COM2", "sim:ts440"}, {"VESKA_PRN", outer.file("PRINTER.TXT")}};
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

// --labels answers from the station directory it is given, without the
// station file or a port: the Ctrl page's labels, and a line refused on
// standard error with status 1.
TEST(CommandLine, LabelsAreTheCtrlPagesFromTheStationDirectory) {
  TempDir outer;
  std::filesystem::create_directory(outer.file("station"));
  std::ofstream(outer.file("station/VESKA.MAC")) << "CTRL-F1 [CQ CONTEST] CQ\nCTRL-F2 [X] X\nCTRL-F10 [73] 73\n";
  ProgramOptions options;
  options.argv = {VESKA_BINARY, "-C", "station", "--labels"};
  options.cwd = outer.path();
  options.env = {{"VESKA_COM1", "/nonexistent/com1"}, {"VESKA_COM2", "/nonexistent/com2"}};
  RunResult r = run_program(options);
  EXPECT_EQ(r.out,
            "CTRL-F1 CQ CONTE\nCTRL-F2 CLEAR XOFF\nCTRL-F3\nCTRL-F4\nCTRL-F5\nCTRL-F6\nCTRL-F7\nCTRL-F8\nCTRL-F9\n"
            "CTRL-F10 73\n");
  EXPECT_EQ(r.err, "veska: VESKA.MAC LINE 2: CTRL-F2 clears XOFF; it takes no message\n");
  EXPECT_EQ(r.status, 1);
  options.argv = {VESKA_BINARY, "--labels"};
  r = run_program(options);  // no messages file: only Ctrl-F2's own
  EXPECT_EQ(r.out.substr(0, 27), "CTRL-F1\nCTRL-F2 CLEAR XOFF\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

std::string source_file(const std::string& path) {
  std::ifstream in(std::string(VESKA_SOURCE_DIR) + "/" + path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_FALSE(text.str().empty()) << path;
  return text.str();
}

// Every match of `pattern`'s first group in `text`.
std::set<std::string> all_of(const std::string& text, const std::regex& pattern) {
  std::set<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) found.insert((*it)[1]);
  return found;
}

// Whatever variable the README or veska(1) tells the operator to set,
// veska --help names too; read from the documents themselves, so that a
// variable documented later is held to it as well. A build option
// (-DVESKA_TESTS) and an ADIF field (APP_VESKA_MODE) are no variables, and
// veska-web's service settings (VESKA_WEB_...) are its unit's, not veska's.
TEST(CommandLine, HelpNamesEveryVariableTheReadmeAndManualName) {
  const std::regex variable("(?:^|[^A-Za-z0-9_\\\\])(VESKA_[A-Z0-9_]*[A-Z0-9])");
  std::set<std::string> documented = all_of(source_file("README.md"), variable);
  for (const std::string& name : all_of(source_file("man/veska.1"), variable)) documented.insert(name);
  ASSERT_TRUE(documented.count("VESKA_COM1")) << "no variables found";
  const std::string help = run_in_station({VESKA_BINARY, "--help"}, false).out;
  const std::regex port("VESKA_COM[1-4]");
  for (const std::string& name : documented) {
    if (name.rfind("VESKA_WEB_", 0) == 0) continue;
    // The four ports are named together.
    const std::string shown = std::regex_match(name, port) ? "VESKA_COM1 ... VESKA_COM4" : name;
    EXPECT_TRUE(std::regex_search(help, std::regex("(^|[^A-Z0-9_])" + shown + "([^A-Z0-9_]|$)")))
        << name << " is documented but not in veska --help:\n"
        << help;
  }
}

// The four pages are one package's: their footers name it and its version
// alike, and they speak of the ADIF version the program writes, as the
// README does.
TEST(CommandLine, ManualPagesAndReadmeAgree) {
  const std::string pages[] = {"man/veska.1", "man/veska.5", "man/veska-sim.1", "man/veska-log.1"};
  const std::regex title("\\n\\.TH +(\"[^\"]*\"|\\S+) +\\d +(\"[^\"]*\") +(\"[^\"]*\")");
  std::set<std::string> footers;
  for (const std::string& page : pages) {
    const std::string text = "\n" + source_file(page);
    std::smatch th;
    ASSERT_TRUE(std::regex_search(text, th, title)) << page;
    footers.insert(th[2].str() + " " + th[3].str());
  }
  EXPECT_EQ(footers, std::set<std::string>{"\"December 2026\" \"veska @PROJECT_VERSION@\""});

  std::smatch written;
  const std::string header = exports::adif_header("20261220 163000");
  ASSERT_TRUE(std::regex_search(header, written, std::regex("<ADIF_VER:\\d+>([0-9.]+)")));
  const std::regex named("ADIF ([0-9][0-9.]*[0-9])");
  std::set<std::string> versions;
  for (const std::string& document : {std::string("README.md"), pages[0], pages[1], pages[2], pages[3]})
    for (const std::string& version : all_of(source_file(document), named)) versions.insert(version);
  EXPECT_EQ(versions, std::set<std::string>{written[1].str()});
}

}  // namespace
