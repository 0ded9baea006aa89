// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Start-up as the operator meets it: the veska binary in a station
// directory, its messages on standard output and its exit status.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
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

TEST(StartUp, FatalStationFileErrors) {
  struct Case {
    const char* what;
    int lines;       // of the standard station file; -1 for no file at all
    int pk232_port;  // the port lines
    int ts440_port;
    const char* out;
  };
  const Case cases[] = {
      {"no station file", -1, 1, 2, kUsage},
      {"nine lines", 9, 1, 2, "Error reading VESKA.MSG\n"},
      {"empty file", 0, 1, 2, "Error reading VESKA.MSG\n"},
      {"one line", 1, 1, 2, "Error reading VESKA.MSG\n"},
      {"doubled ports", 10, 2, 2, "ERROR in PORT ASSIGNMENTS...Aborting\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.lines >= 0)
      dir.write("VESKA.MSG",
                first_lines(harness::station_file(dir, c.pk232_port, c.ts440_port), c.lines));
    // Devices that would fail to open: nothing may get that far.
    RunResult r = run_in(dir, {{"VESKA_COM1", "/nonexistent/com1"},
                               {"VESKA_COM2", "/nonexistent/com2"}});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
  }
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
    // A PK-232 port opened before the TS-440's failed is closed again.
    if (c.failing != "VESKA_COM" + std::to_string(c.pk232_port)) {
      EXPECT_TRUE(pk232.wait_hangup(std::chrono::milliseconds(2000))) << c.out;
    }
  }
}

}  // namespace
