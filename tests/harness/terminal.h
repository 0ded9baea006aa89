// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The test harness: a program running in a pseudo-terminal, read through a
// real terminal emulator (libvterm), and pseudo-terminals that a test holds
// as the devices on VESKA's serial lines.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

using namespace std::chrono_literals;
using Duration = std::chrono::milliseconds;

// One screen cell as the emulator shows it. Colours are the emulator's
// palette indexes 0-15 (CGA order is mapped by the renderer onto ANSI:
// 0 black, 1 red, 2 green, 3 yellow/brown, 4 blue, 5 magenta, 6 cyan,
// 7 light grey, 8-15 the bright forms), or -1 for the default.
struct Cell {
  std::string text;  // UTF-8 of the cell's glyph, " " for a blank
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool blink = false;
};

struct ProgramOptions {
  std::vector<std::string> argv;  // argv[0] is the program path
  std::map<std::string, std::string> env;  // added to (or replacing) the test's environment
  std::vector<std::string> unset_env;  // removed from it
  std::string cwd;  // working directory ("" = the test's)
  int rows = 25;
  int cols = 80;
  std::string term = "xterm-256color";
  // False: the terminal leaves mode queries (DECRQM) unanswered, as GNOME
  // Terminal's VTE, tmux and the Linux console do; the emulator's own
  // answers are held back.
  bool answers_mode_queries = true;
};

class Terminal {
 public:
  explicit Terminal(const ProgramOptions& options);
  ~Terminal();  // ends the program (SIGKILL) if it still runs
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Types bytes, exactly as given (use the key constants below).
  void send(std::string_view bytes);

  // Reads whatever the program has written so far, without waiting.
  void pump();
  // Waits up to `timeout` for the program to write, then reads what it
  // wrote; false when nothing came.
  bool pump_wait(Duration timeout);
  // Pumps until `text` shows anywhere on the screen; false on time-out.
  bool wait_for_text(std::string_view text, Duration timeout = 5000ms);
  // Pumps until row `row` (1-based) contains `text`.
  bool wait_for_row(int row, std::string_view text, Duration timeout = 5000ms);
  // Pumps until nothing has arrived for `quiet`.
  void settle(Duration quiet = 200ms, Duration timeout = 5000ms);

  // Row `row` (1-based) as UTF-8, trailing blanks kept, `cols` cells.
  std::string row_text(int row);
  // Columns `col` to `col + len - 1` of `row` (1-based).
  std::string text_at(int col, int row, int len);
  std::string screen_text();  // every row, joined with '\n'
  Cell cell(int col, int row);  // 1-based
  // Cursor position, 1-based.
  int cursor_col();
  int cursor_row();

  // Every byte the program has written to the terminal.
  const std::string& output() const { return output_; }
  // How many bytes the program has written that the terminal has not read
  // yet (a terminal that stops reading: never pump).
  size_t unread() const;

  void resize(int rows, int cols);
  pid_t pid() const { return pid_; }
  void signal(int signo);
  // Waits for the program to end: its exit status, or 128 + signal.
  // -1 on time-out.
  int wait_exit(Duration timeout = 5000ms);
  bool running();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  pid_t pid_ = -1;
  int master_ = -1;
  int status_ = -1;
  std::string output_;
};

// A pseudo-terminal held by the test as the device on one serial line: pass
// path() as VESKA_COMn. The test never keeps the slave open, so it sees
// the hang-up when the program closes the line.
class PtyDevice {
 public:
  PtyDevice();
  ~PtyDevice();
  PtyDevice(const PtyDevice&) = delete;
  PtyDevice& operator=(const PtyDevice&) = delete;

  const std::string& path() const { return path_; }
  int master_fd() const { return master_; }

  void write(std::string_view bytes);
  // Everything received so far (non-blocking read first).
  const std::string& received();
  // Reads until `needle` has arrived (anywhere in all that was received).
  bool wait_for(std::string_view needle, Duration timeout = 5000ms);
  // Reads until nothing has arrived for `quiet`.
  void settle(Duration quiet = 200ms, Duration timeout = 5000ms);
  void clear() { received_.clear(); }
  // True once the program has opened the line and closed it again.
  bool wait_hangup(Duration timeout = 5000ms);

 private:
  void read_available(Duration wait);
  int master_ = -1;
  std::string path_;
  std::string received_;
  bool opened_ = false;
};

// A fresh temporary directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
  void write(std::string_view name, std::string_view contents) const;
  std::string read(std::string_view name) const;
  bool exists(std::string_view name) const;

 private:
  std::string path_;
};

// A FIFO with a reader that never reads, made full: whatever is written
// next is not taken. The reader is held for as long as this lives.
class StalledFifo {
 public:
  explicit StalledFifo(const std::string& path);
  ~StalledFifo();
  StalledFifo(const StalledFifo&) = delete;
  StalledFifo& operator=(const StalledFifo&) = delete;
  bool ready() const { return reader_ >= 0; }

 private:
  int reader_ = -1;
};

// Runs a program to its end with no terminal (stdin /dev/null) and returns
// its exit status (or 128 + signal) and what it printed.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};
RunResult run_program(const ProgramOptions& options, Duration timeout = 10000ms);

// Keys as an xterm sends them.
namespace keys {
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEscape = "\x1b";
inline constexpr std::string_view kBackspace = "\x7f";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kPgUp = "\x1b[5~";
inline constexpr std::string_view kPgDn = "\x1b[6~";
std::string F(int n);  // F1 to F10
std::string ShiftF(int n);  // Shift-F1 to Shift-F10
std::string CtrlF(int n);
std::string AltF(int n);
}  // namespace keys

// A station file's ten lines, with the given ports and paths in `dir`:
//   1 / 2 / QX0TST / SAM / TESTVILLE / <dir>/LOG.DAT /
//   CQ CQ CQ DE QX0TST QX0TST / QRZ? QRZ? DE QX0TST /
//   <dir>/EQUIP.TXT / <dir>/SAVE.TXT
std::string station_file(const TempDir& dir, int pk232_port = 1, int ts440_port = 2);

// The whole program as the operator meets it: `veska` in a terminal, in a
// temporary station directory holding station_file(), with pseudo-terminals
// held by the test on COM1 (PK-232) and COM2 (TS-440).
struct StationOptions {
  std::map<std::string, std::string> env;  // e.g. VESKA_PRN; VESKA_COM1/2 replace the pseudo-terminals
  std::vector<std::string> wrapper;  // a command veska runs under, e.g. prlimit
  // When not empty, veska's clock starts at this UTC time ("2026-03-05
  // 14:07:00") and runs on: libfaketime is preloaded into veska itself.
  // (The faketime wrapper is not used: a killed run leaves its semaphore,
  // named by the wrapper's pid, and a later wrapper with that pid fails.)
  std::string clock_from;
  std::string station;  // replaces station_file() when not empty
  std::string term = "xterm-256color";  // the terminal veska runs in
  bool answers_mode_queries = true;  // see ProgramOptions
  int rows = 25;  // the terminal's size
  int cols = 80;
};

class Station {
 public:
  explicit Station(const StationOptions& options = {});
  ~Station();

  // Starts veska and waits for the "Press any key to initialize PK232" box.
  void start();
  // Starts veska and waits for nothing.
  void launch();
  // start(), a key at the prompt, then waits until the start-up traffic has
  // arrived on the test's pseudo-terminals ("BAUDOT\r" on the PK-232, "MD6;"
  // on the TS-440) and the MODE field shows BAUDOT, then until the terminal
  // and both lines have been quiet for 50 ms; the lines' received bytes are
  // then cleared.
  void start_ready();
  // Alt-F10 and the end of the program; returns its exit status.
  int exit();
  // Reads the terminal and both lines until none of the three has had
  // anything for `quiet`: one quiet period for all three, watched at once.
  void settle_all(Duration quiet = 200ms, Duration timeout = 5000ms);

  Terminal& term() { return *term_; }
  // What start() uses; a test may wire a line once its far end is up.
  StationOptions& options() { return options_; }
  PtyDevice pk232;
  PtyDevice ts440;
  TempDir dir;

 private:
  StationOptions options_;
  std::unique_ptr<Terminal> term_;
};

}  // namespace harness
