// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The command line, from a table of options. Nothing here reads the
// station file or touches a port: --help and --version answer at once,
// --labels once the station directory is entered.
#include "core/options.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "logbook/messages.h"
#include "screen/help.h"
#include "station/station_file.h"

namespace {

enum class Action { directory, help, version, labels };

struct Option {
  const char* short_name;
  const char* long_name;
  // Decides parsing as well as help: where it is null, the option takes no following word and its
  // joined forms are refused.
  const char* argument;  // nullptr for an option without one
  Action action;
  const char* help;
};

constexpr Option kOptions[] = {
    {"-C", "--directory", "DIR", Action::directory, "start in DIR (the station directory) as if run there"},
    {"-h", "--help", nullptr, Action::help, "show this help and end"},
    {"-V", "--version", nullptr, Action::version, "show the program's version and end"},
    {"-L", "--labels", nullptr, Action::labels, "show the Ctrl keys' labels as the help box does and end"},
};

// Every variable the program reads, as veska(1) names them.
struct EnvironmentVariable {
  const char* name;
  const char* lines[4];
};
constexpr EnvironmentVariable kEnvironment[] = {
    {"VESKA_COM1 ... VESKA_COM4",
     {"the devices on COM1 to COM4, by default", "/dev/ttyS0 ... /dev/ttyS3; or tcp:HOST:PORT,",
      "rfc2217:HOST:PORT, hamlib:MODEL[@DEVICE], or", "sim:pk232 and sim:ts440 (the simulated station)"}},
    {"VESKA_PRN", {"the printer: a file, or |command (such as |lpr)"}},
    {"VESKA_ADIF", {"a file each logged contact is also appended to,", "as ADIF"}},
    {"VESKA_CONTEST", {"the contest named in that file's records, whose", "serials <SERIAL> counts"}},
    {"VESKA_MACROS", {"the operator's messages (Ctrl-F1, Ctrl-F3 to", "Ctrl-F10), in place of VESKA.MAC"}},
    {"VESKA_UDP", {"HOST:PORT of a logger or a multicast group", "(?ttl=N&if=ADDR) for WSJT-X's UDP messages"}},
    {"VESKA_UDP_ID", {"the station's id there (VESKA-<own call>)"}},
    {"VESKA_GRID", {"the station's Maidenhead locator (4 or 6", "characters), told to loggers and in ADIF"}},
    {"VESKA_OPERATOR", {"the operator's call, told to loggers and in ADIF"}},
    {"VESKA_TTY", {"a terminal to draw on and read the keys from"}},
    {"VESKA_SIM_SEED", {"the simulated station's seed, where its line", "names none"}},
    {"VESKA_TIME_SCALE", {"0.01 to 1: the program's waits and periods", "that much shorter (for tests)"}},
};

void print_help() {
  std::fputs(
      "Usage: veska [-C DIR]\n"
      "Station control for a PK-232 data controller and a TS-440 transceiver.\n"
      "Reads the station file VESKA.MSG in the current directory.\n\n",
      stdout);
  for (const Option& o : kOptions) {
    std::string names = std::string(o.short_name) + ", " + o.long_name;
    if (o.argument) names += std::string(" ") + o.argument;
    // The widths fit the longest entries: "-C, --directory DIR" is exactly 19 characters, and
    // "VESKA_COM1 ... VESKA_COM4" below is exactly 25. A longer name would push its text out of
    // the column.
    std::printf("  %-19s  %s\n", names.c_str(), o.help);
  }
  std::fputs("\nEnvironment:\n", stdout);
  for (const EnvironmentVariable& v : kEnvironment) {
    std::printf("  %-25s  %s\n", v.name, v.lines[0]);
    // Entries with fewer than four lines end at a null pointer, but the first entry fills all four
    // and has none, so the size bound is needed too.
    for (size_t i = 1; i < std::size(v.lines) && v.lines[i] != nullptr; ++i)
      std::printf("  %-25s  %s\n", "", v.lines[i]);
  }
  std::fputs("\nSee veska(1) and the station file's format in veska(5).\n", stdout);
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "veska: %s (veska --help lists the options)\n", message.c_str());
  return 2;
}

const Option* find_option(const std::string& name) {
  for (const Option& o : kOptions)
    if (name == o.short_name || name == o.long_name) return &o;
  return nullptr;
}

// Splits "--directory=DIR" and "-CDIR" into the option and its argument.
const Option* split_joined(const std::string& arg, std::string& argument) {
  // Tested before the short form, because the first two characters of "--directory=DIR" would
  // otherwise be looked up as an option named "--".
  if (arg.rfind("--", 0) == 0) {
    size_t equals = arg.find('=');
    if (equals == std::string::npos) return nullptr;
    const Option* o = find_option(arg.substr(0, equals));
    if (o && o->argument) argument = arg.substr(equals + 1);
    // An option that takes no argument is refused here, so "--help=x" and "-hV" both end as
    // unknown options.
    return o && o->argument ? o : nullptr;
  }
  if (arg.size() > 2 && arg[0] == '-') {
    const Option* o = find_option(arg.substr(0, 2));
    // Everything after the letter is the argument, an equals sign included: "-C=DIR" yields
    // "=DIR".
    if (o && o->argument) argument = arg.substr(2);
    return o && o->argument ? o : nullptr;
  }
  return nullptr;
}

// The Ctrl keys' labels, one a line ("CTRL-F3 EXCH"), from the messages
// file start-up reads; what is wrong with it on standard error, and 1.
int print_labels() {
  std::string problem;
  const bool loaded = load_messages(dos_messages_path(), problem);
  for (int n = 1; n <= kMessageKeys; ++n) {
    const std::string label = ctrl_help_label(n);
    std::printf("CTRL-F%d%s%s\n", n, label.empty() ? "" : " ", label.c_str());
  }
  if (loaded) return 0;
  std::fprintf(stderr, "veska: %s\n", problem.c_str());
  return 1;
}

}  // namespace

std::optional<int> take_command_line(int argc, const char* const* argv) {
  bool help = false, version = false, labels = false;
  std::vector<std::string> directories;  // entered in turn, as git -C does
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string argument;
    const Option* option = find_option(arg);
    const bool separate = option != nullptr;  // "-C DIR" rather than "-CDIR"
    if (!option) option = split_joined(arg, argument);
    if (!option) {
      if (arg.size() > 1 && arg[0] == '-') return usage_error("unknown option '" + arg + "'");
      continue;  // the program uses no arguments but its options, and ignores the rest
    }
    if (option->argument && separate) {
      if (i + 1 >= argc) return usage_error("option '" + arg + "' needs " + option->argument);
      argument = argv[++i];
    }
    switch (option->action) {
      case Action::directory: directories.push_back(argument); break;
      case Action::help: help = true; break;
      case Action::version: version = true; break;
      case Action::labels: labels = true; break;
    }
  }
  if (help) {
    print_help();
    return 0;
  }
  if (version) {
    std::puts("veska " VESKA_VERSION);
    return 0;
  }
  if (!enter_station_directory("veska", directories)) return 1;
  if (labels) return print_labels();
  return std::nullopt;
}
