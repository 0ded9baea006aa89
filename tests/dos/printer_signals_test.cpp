// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The printer behind "PRN:" and termination signals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "dos/dos.h"
#include "harness/terminal.h"
#include "host/events.h"
#include "host/signals.h"

namespace {

// ASSERT_NE needs a void function and leaves only this helper, so after a failed open the calling
// test still goes on to compare the file.
void print(const char* text) {
  FILE* prn = dos_fopen("PRN:", "w");
  ASSERT_NE(prn, nullptr);
  std::fputs(text, prn);
  EXPECT_EQ(dos_fclose(prn), 0);
}

TEST(PrinterTest, AFileIsCreatedOrTruncated) {
  harness::TempDir dir;
  dir.write("printer.txt", "old contents that are longer");
  setenv("VESKA_PRN", dir.file("printer.txt").c_str(), 1);
  print("CQ DE QX0TST\r\n");
  // The old text is 28 bytes and the new one 14, so a file opened without truncation would keep a
  // visible tail.
  EXPECT_EQ(dir.read("printer.txt"), "CQ DE QX0TST\r\n");
  unsetenv("VESKA_PRN");
}

TEST(PrinterTest, ACommandGetsTheTextThroughAPipe) {
  harness::TempDir dir;
  // The redirection belongs to cat alone, so the echoed words cannot get into lpr.out and upset
  // the comparison.
  std::string command = "|cat > '" + dir.file("lpr.out") + "'; echo not on the screen";
  setenv("VESKA_PRN", command.c_str(), 1);
  print("RYRYRY\n");  // dos_fclose waits for the command
  EXPECT_EQ(dir.read("lpr.out"), "RYRYRY\n");
  unsetenv("VESKA_PRN");
}

TEST(PrinterTest, NoPrinterMeansNoStream) {
  setenv("VESKA_PRN", "", 1);
  EXPECT_EQ(dos_fopen("PRN:", "w"), nullptr);
  setenv("VESKA_PRN", "/nonexistent/dir/prn", 1);
  EXPECT_EQ(dos_fopen("PRN:", "w"), nullptr);
  unsetenv("VESKA_PRN");
  EXPECT_EQ(dos_fclose(nullptr), EOF);
}

TEST(SignalsDeathTest, HandlerRunsAtTheNextPollThenTheProcessEndsByTheSignal) {
  // The statement runs in a child process, which the signal may kill. The order of the output is
  // the proof: "raised" before "handled 15" shows that raise only noted the signal and poll_events
  // ran the handler, and the closing $ rules out "not reached".
  EXPECT_EXIT(
      {
        host::add_shutdown_hook([] { std::fputs("shutdown hook\n", stderr); });
        host::on_termination_signal([](int signo) {
          std::fprintf(stderr, "handled %d\n", signo);
          // This call runs the shutdown hooks before it ends the process, hence "shutdown hook"
          // after "handled 15".
          host::exit_by_signal(signo);
        });
        std::raise(SIGTERM);
        std::fputs("raised\n", stderr);
        host::poll_events(std::chrono::milliseconds(100));
        std::fputs("not reached\n", stderr);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "raised\nhandled 15\nshutdown hook\n$");
}

}  // namespace
