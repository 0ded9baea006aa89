// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Start-up as the operator meets it: the veska binary in a station
// directory, its messages on standard output and its exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "harness/terminal.h"

namespace {

using harness::ProgramOptions;
using harness::RunResult;
using harness::TempDir;

const char kUsage[] =
    "UNABLE TO OPEN 'VESKA.MSG'\n"
    "Use your favorite text editor to create it as follows:\n"
    "    PK232 COMM PORT\n"
    "    TS440 COMM PORT\n"
    "    Call Sign\n"
    "    Name\n"
    "    QTH\n"
    "    Log file path and file name\n"
    "    CQ Message\n"
    "    QRZ Message\n"
    "    Equipment file path and file name\n"
    "    Save file path and file name\n";

// The first `n` lines of the standard test station file.
std::string first_lines(const std::string& text, int n) {
  size_t end = 0;
  for (int i = 0; i < n; ++i) end = text.find('\n', end) + 1;
  return text.substr(0, end);
}

RunResult run_in(const TempDir& dir, std::map<std::string, std::string> env = {}) {
  ProgramOptions options;
  options.argv = {VESKA_BINARY};
  options.cwd = dir.path();
  options.env = std::move(env);
  if (!options.env.count("VESKA_PRN")) options.env["VESKA_PRN"] = dir.file("PRINTER.TXT");
  return harness::run_program(options);
}

// The station directory as the program names it.
std::string shown_dir(const TempDir& dir) { return std::filesystem::canonical(dir.path()).string(); }

// What stands where the station file should be, when it is no file.
constexpr int kDirectory = -2;
constexpr int kFifo = -3;  // without a writer: an open that waited would wait for ever
constexpr int kDevice = -4;  // one whose text never ends

void put_in_place_of_station_file(const TempDir& dir, int kind) {
  const std::string path = dir.file("VESKA.MSG");
  if (kind == kDirectory) std::filesystem::create_directory(path);
  if (kind == kFifo) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  }
  if (kind == kDevice) std::filesystem::create_symlink("/dev/zero", path);
}

TEST(StartUp, FatalStationFileErrors) {
  struct Case {
    const char* what;
    int lines;  // of the standard station file, or one of the kinds below in its place
    int pk232_port;  // the port lines
    int ts440_port;
    const char* out;
    std::string err;  // after "veska: VESKA.MSG in DIR ", where it is about the file's lines
  };
  const Case cases[] = {
      {"nine lines", 9, 1, 2, "Error reading VESKA.MSG\n",
       "has 9 lines; line 10 (Save file path and file name) is missing, and every line after it\n"},
      {"empty file", 0, 1, 2, "Error reading VESKA.MSG\n",
       "has 0 lines; line 1 (PK232 COMM PORT) is missing, and every line after it\n"},
      {"a directory", kDirectory, 1, 2, "Error reading VESKA.MSG\n", "cannot be read: Is a directory\n"},
      {"a FIFO", kFifo, 1, 2, "Error reading VESKA.MSG\n", "cannot be read: Is a FIFO, not a file\n"},
      {"a device", kDevice, 1, 2, "Error reading VESKA.MSG\n", "cannot be read: Is a device, not a file\n"},
      {"one line", 1, 1, 2, "Error reading VESKA.MSG\n",
       "has 1 line; line 2 (TS440 COMM PORT) is missing, and every line after it\n"},
      {"doubled ports", 10, 2, 2, "ERROR in PORT ASSIGNMENTS...Aborting\n", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.lines >= 0) {
      dir.write("VESKA.MSG", first_lines(harness::station_file(dir, c.pk232_port, c.ts440_port), c.lines));
    } else {
      put_in_place_of_station_file(dir, c.lines);
    }
    // Devices that would fail to open: nothing may get that far.
    RunResult r = run_in(dir, {{"VESKA_COM1", "/nonexistent/com1"}, {"VESKA_COM2", "/nonexistent/com2"}});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, "veska: VESKA.MSG in " + shown_dir(dir) + " " + c.err) << c.what;
    }
  }
}

TEST(StartUp, PortLinesThatNameOnePortSayWhichTwo) {
  struct Case {
    const char* port_lines;
    const char* err;
  };
  const Case cases[] = {
      {"2\n2\n", "veska: line 1 \"2\" names COM2 (the PK-232)\nveska: line 2 \"2\" names COM2 (the TS-440)\n"},
      // The labels' own digits count: "PK232 COMM PORT 1" is port 2.
      {"PK232 COMM PORT 1\n2\n",
       "veska: line 1 \"PK232 COMM PORT 1\" names COM2 (the PK-232)\nveska: line 2 \"2\" names COM2 (the TS-440)\n"},
      // A control byte in the file is shown, not sent to the terminal as it is.
      {"2\x1b[2J\n2\n",
       "veska: line 1 \"2\\x1B[2J\" names COM2 (the PK-232)\nveska: line 2 \"2\" names COM2 (the TS-440)\n"},
      {"2\nCOM\n",
       "veska: line 1 \"2\" names COM2 (the PK-232)\n"
       "veska: line 2 \"COM\" has no digit 1 to 4, which leaves the default COM2 (the TS-440)\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string station = harness::station_file(dir);
    station.replace(0, 4, c.port_lines);
    dir.write("VESKA.MSG", station);
    RunResult r = run_in(dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "ERROR in PORT ASSIGNMENTS...Aborting\n");
    EXPECT_EQ(r.err, std::string(c.err) + "veska: lines 1 and 2 must name two different ports\n");
  }
}

// The first thing a new station meets, in its terminal: the template, and
// after it where the file was looked for and how to start one.
TEST(StartUp, NoStationFileSaysWhereAndHowToStartOne) {
  TempDir dir;
  ProgramOptions options;
  options.argv = {VESKA_BINARY};
  options.cwd = dir.path();
  harness::Terminal t(options);
  EXPECT_EQ(t.wait_exit(), 1);
  t.pump();
  std::string shown = t.output();
  std::erase(shown, '\r');
  ASSERT_EQ(shown.rfind(kUsage, 0), 0u) << shown;
  const std::string advice = shown.substr(std::strlen(kUsage));
  std::smatch cp;
  ASSERT_TRUE(std::regex_search(advice, cp,
                                std::regex("\nveska: to start from the example station file: cp "
                                           "(/[^ \n]*/share/doc/veska/examples/VESKA\\.MSG) \\.\n")))
      << advice;
  EXPECT_EQ(advice.rfind("veska: no VESKA.MSG in " + shown_dir(dir) + " ", 0), 0u) << advice;
  EXPECT_NE(advice.find("\"PK232 COMM PORT 1\" means port 2"), std::string::npos) << advice;
  EXPECT_NE(advice.find("man 5 veska"), std::string::npos) << advice;
}
TEST(StartUp, SecondPortLineEmptyLeavesItsDefaultAndClashes) {
  TempDir dir;
  std::string station = harness::station_file(dir);
  station.replace(0, 4, "2\n\n");
  dir.write("VESKA.MSG", station);
  RunResult r = run_in(dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "ERROR in PORT ASSIGNMENTS...Aborting\n");
}

TEST(StartUp, PortThatCannotBeOpenedIsNamed) {
  struct Case {
    int pk232_port;
    int ts440_port;
    std::string failing;  // the COM port whose device is missing
    const char* out;
  };
  const Case cases[] = {
      {1, 2, "VESKA_COM1", "Error Opening COM1 (PK232).\n"},
      {3, 4, "VESKA_COM3", "Error Opening COM3 (PK232).\n"},
      {1, 2, "VESKA_COM2", "Error Opening COM2 (TS440).\n"},
      {2, 4, "VESKA_COM4", "Error Opening COM4 (TS440).\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("VESKA.MSG", harness::station_file(dir, c.pk232_port, c.ts440_port));
    harness::PtyDevice pk232, ts440;
    std::map<std::string, std::string> env = {
        {"VESKA_COM" + std::to_string(c.pk232_port), pk232.path()},
        {"VESKA_COM" + std::to_string(c.ts440_port), ts440.path()},
    };
    env[c.failing] = "/nonexistent";
    RunResult r = run_in(dir, env);
    EXPECT_EQ(r.status, 1) << c.out;
    EXPECT_EQ(r.out, c.out);
    // The system's reason goes to standard error.
    EXPECT_NE(r.err.find("/nonexistent"), std::string::npos) << r.err;
    // Then which variable names the line, and how to go on without the device.
    const std::string sim = c.failing == "VESKA_COM" + std::to_string(c.pk232_port) ? "sim:pk232" : "sim:ts440";
    const std::string com = "COM" + c.failing.substr(9);
    EXPECT_NE(r.err.find("\nveska: " + com + " is " + c.failing +
                         "=/nonexistent\nveska: to try VESKA without a "
                         "radio: " +
                         c.failing + "=" + sim + "\n"),
              std::string::npos)
        << r.err;
    // A PK-232 port opened before the TS-440's failed is closed again.
    if (c.failing != "VESKA_COM" + std::to_string(c.pk232_port)) {
      EXPECT_TRUE(pk232.wait_hangup(std::chrono::milliseconds(2000))) << c.out;
    }
  }
}

TEST(StartUp, ALineThatCannotBeOpenedNamesItsVariable) {
  TempDir dir;
  dir.write("VESKA.MSG", harness::station_file(dir));
  harness::PtyDevice pk232;
  // COM2 left to its default, which this machine does not have.
  if (std::filesystem::exists("/dev/ttyS1")) GTEST_SKIP() << "this machine has a /dev/ttyS1";
  ProgramOptions options;
  options.argv = {VESKA_BINARY};
  options.cwd = dir.path();
  options.env = {{"VESKA_COM1", pk232.path()}, {"VESKA_PRN", "/dev/null"}};
  options.unset_env = {"VESKA_COM2"};
  RunResult r = harness::run_program(options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error Opening COM2 (TS440).\n");
  EXPECT_EQ(r.err,
            "veska: /dev/ttyS1: No such file or directory\n"
            "veska: VESKA_COM2 is not set: COM2 is /dev/ttyS1\n"
            "veska: to try VESKA without a radio: VESKA_COM2=sim:ts440\n");

  // A form the program does not know is listed with those it does.
  options.env["VESKA_COM1"] = "bogus:thing";
  r = harness::run_program(options);
  EXPECT_EQ(r.out, "Error Opening COM1 (PK232).\n");
  EXPECT_NE(r.err.find("veska: COM1 is VESKA_COM1=bogus:thing\n"
                       "veska: bogus:thing is no form VESKA knows; VESKA_COM1 takes one of these:\n"
                       "veska:   a device path "),
            std::string::npos)
      << r.err;
  for (const char* form : {"tcp:HOST:PORT", "rfc2217:HOST:PORT", "hamlib:MODEL[@DEVICE]", "sim:pk232, sim:ts440"})
    EXPECT_NE(r.err.find("\nveska:   " + std::string(form) + " "), std::string::npos) << form << r.err;
  EXPECT_NE(r.err.find("VESKA_COM1=sim:pk232\n"), std::string::npos) << r.err;
}

}  // namespace
