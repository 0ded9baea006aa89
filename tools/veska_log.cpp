// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// veska-log: the contact log read back and written for other programs.
//
//   veska-log list|adif|cabrillo|csv [-C DIR] [-o FILE] [--call CALL]
//             [--contest NAME] [--exchange TEXT] [--header LINE]...
//             [--grid LOCATOR] [--operator CALL] [LOGFILE]
//
// The formats themselves live in src/export/export.*; this is the command
// line around them.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "export/export.h"
#include "station/station_file.h"

namespace {

const char kUsage[] =
    "usage: veska-log COMMAND [OPTIONS] [LOGFILE]\n"
    "\n"
    "Reads VESKA's contact log and writes it for other logging programs.\n"
    "\n"
    "Commands:\n"
    "  list       one aligned line per contact, a header line and the count\n"
    "  adif       ADIF 3.1.4 (.adi), for LoTW, QRZ, CQRlog, xlog and the like\n"
    "  cabrillo   Cabrillo 3.0 for a contest sponsor (needs --contest NAME)\n"
    "  csv        CSV (RFC 4180) with a header row, for spreadsheets\n"
    "\n"
    "Options:\n"
    "  -C DIR           run in DIR (the station directory) as veska -C does\n"
    "  -o FILE          write to FILE instead of standard output\n"
    "  --call CALL      own call sign (default: line 3 of ./VESKA.MSG)\n"
    "  --contest NAME   the contest's name: Cabrillo's CONTEST: line, and\n"
    "                   ADIF's CONTEST_ID in every record\n"
    "  --exchange TEXT  the exchange you sent, in every Cabrillo QSO: line\n"
    "                   (up to 6 characters)\n"
    "  --grid LOCATOR   the station's Maidenhead locator (4 or 6 characters),\n"
    "                   ADIF's MY_GRIDSQUARE in every record (default:\n"
    "                   $VESKA_GRID)\n"
    "  --operator CALL  the operator's call, ADIF's OPERATOR in every record\n"
    "                   (default: $VESKA_OPERATOR)\n"
    "  --header LINE    a Cabrillo header line such as\n"
    "                   'CATEGORY-OPERATOR: SINGLE-OP' (repeatable); without\n"
    "                   one, the Cabrillo 3.0 template's tags are left blank\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "\n"
    "LOGFILE defaults to the log file named in ./VESKA.MSG (line 6). With\n"
    "-C DIR, VESKA.MSG, LOGFILE and FILE are taken from DIR.\n"
    "\n"
    "Dates: a record holds a two-digit year, read by the POSIX %y rule:\n"
    "69 to 99 are 1969 to 1999, 00 to 68 are 2000 to 2068. An off time\n"
    "earlier than the on time is on the next day.\n"
    "\n"
    "The log's CONTEST field is the exchange received: ADIF's SRX_STRING and\n"
    "the received exchange of a Cabrillo QSO: line.\n"
    "\n"
    "A record that cannot be read (a bad date, time or frequency, a byte that\n"
    "is not printable) and a torn record at the end of the file are reported\n"
    "on standard error and left out (a run of such records in one line; past\n"
    "40 lines they are only counted, the total last), and so is a contact\n"
    "without a frequency in a Cabrillo log, where a call or an exchange wider\n"
    "than its column widens its QSO: line; everything else is exported. The\n"
    "log is read as it is written out, so a log of any size takes little\n"
    "memory; the output is never the log.\n"
    "\n"
    "Exit status: 0 everything exported, 1 something left out or a file could\n"
    "not be read or written, 2 a usage error.\n";

struct Options {
  std::string command;
  std::string log_path;
  std::string output;
  std::string call;
  std::string contest;
  std::string exchange;
  std::string grid, operator_call;  // "" for none
  std::string grid_from = "--grid", operator_from = "--operator";  // what set them, for a message
  std::vector<std::string> headers;  // Cabrillo header lines, in order
  std::vector<std::string> directories;  // -C, entered in turn
  // Tells an empty --call from none at all: when it is set, the station file's call is not used,
  // even if the value given is empty.
  bool has_call = false;
  bool has_contest = false;
};

// kExitOk means the help or version text is already printed; kUsageError means `error` holds the
// message for main() to print.
enum Parse { kRun, kExitOk, kUsageError };

int usage_error(const std::string& message) {
  std::fprintf(stderr, "veska-log: %s (veska-log --help shows the usage)\n", message.c_str());
  return 2;
}

// The options that take a value, and where the value goes: a text that
// the last one given sets, or a list each one adds to.
struct ValueOption {
  const char* name;
  // Each row sets either this or `list`. parse() tests `list` first and otherwise uses this
  // pointer without a test, so a row with neither would break it.
  std::string Options::*value;
  // Null for options where nobody asks whether they were given.
  bool Options::*given;
  std::vector<std::string> Options::*list = nullptr;
};
const ValueOption kValueOptions[] = {
    {"-o", &Options::output, nullptr},
    {"--call", &Options::call, &Options::has_call},
    {"--contest", &Options::contest, &Options::has_contest},
    {"--exchange", &Options::exchange, nullptr},
    {"--grid", &Options::grid, nullptr},
    {"--operator", &Options::operator_call, nullptr},
    {"--header", nullptr, nullptr, &Options::headers},
    {"-C", nullptr, nullptr, &Options::directories},
    {"--directory", nullptr, nullptr, &Options::directories},
};

// Whether the values given can make the export asked for; `error` says why not.
bool values_fit(const Options& options, std::string& error) {
  if (options.command == "cabrillo" && (!options.has_contest || options.contest.empty())) {
    error = "cabrillo needs --contest NAME";
    return false;
  }
  const std::pair<const std::string*, const std::string*> station[] = {
      {&options.grid_from, &options.grid}, {&options.operator_from, &options.operator_call}};
  for (const auto& [from, value] : station) {
    if (value->empty()) continue;
    const std::string problem =
        value == &options.grid ? exports::grid_problem(*value) : exports::operator_problem(*value);
    if (problem.empty()) continue;
    error = *from + " '" + *value + "': " + problem;
    return false;
  }
  for (const std::string& line : options.headers) {
    std::string problem;
    if (!exports::check_cabrillo_header(line, problem)) {
      error = "--header '";
      error += line;
      error += "': ";
      error += problem;
      return false;
    }
  }
  return true;
}

Parse parse(int argc, char** argv, Options& options, std::string& error) {
  std::vector<std::string> operands;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    }
    if (arg == "--version") {
      std::puts("veska-log " VESKA_VERSION);
      return kExitOk;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
      continue;
    }
    if (arg.size() > 2 && arg.rfind("-C", 0) == 0) {  // -CDIR, as veska takes it
      options.directories.push_back(arg.substr(2));
      continue;
    }
    const ValueOption* option = nullptr;
    std::string value;
    bool has_value = false;
    for (const ValueOption& candidate : kValueOptions) {
      const std::string name = candidate.name;
      if (arg == name) {
        option = &candidate;
      } else if (arg.rfind(name + "=", 0) == 0) {
        option = &candidate;
        value = arg.substr(name.size() + 1);
        has_value = true;
      }
    }
    if (option == nullptr) {
      error = "unknown option '" + arg + "'";
      return kUsageError;
    }
    if (!has_value) {
      if (i + 1 >= argc) {
        error = "option " + arg + " needs a value";
        return kUsageError;
      }
      value = argv[++i];
    }
    if (option->list) {
      (options.*(option->list)).push_back(value);
    } else {
      options.*(option->value) = value;
    }
    if (option->given) options.*(option->given) = true;
  }
  // The station's grid and operator as veska takes them, where no option names them.
  const std::pair<std::string*, std::string*> from_environment[] = {{&options.grid, &options.grid_from},
                                                                    {&options.operator_call, &options.operator_from}};
  for (const auto& [value, from] : from_environment) {
    const char* name = value == &options.grid ? "VESKA_GRID" : "VESKA_OPERATOR";
    const char* text = std::getenv(name);
    if (!value->empty() || text == nullptr) continue;
    *value = text;
    *from = name;
  }
  if (operands.empty()) {
    error = "no command given";
    return kUsageError;
  }
  options.command = operands[0];
  if (options.command != "list" && options.command != "adif" && options.command != "cabrillo" &&
      options.command != "csv") {
    error = "unknown command '" + options.command + "'";
    return kUsageError;
  }
  if (operands.size() > 2) {
    error = "more than one LOGFILE given";
    return kUsageError;
  }
  if (operands.size() == 2) options.log_path = operands[1];
  return values_fit(options, error) ? kRun : kUsageError;
}

// The station file's lines, or none when there is no readable VESKA.MSG.
std::vector<std::string> station_lines() {
  // The path is relative, so the station directory must have been entered before. Callers compare
  // the size before they index, as the result may be empty or short.
  std::vector<std::string> lines;
  if (FILE* stream = std::fopen("VESKA.MSG", "r")) {
    read_station_lines(stream, lines);
    std::fclose(stream);
  }
  return lines;
}

// Compares device and inode, so links and different spellings of one path are recognised. False
// when either file cannot be examined, as with an output file that does not exist yet.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Whether standard output is the file at `path` (veska-log adif >> LOG.DAT).
bool output_is(const std::string& path) {
  struct stat so {
  }, sp{};
  return ::fstat(STDOUT_FILENO, &so) == 0 && ::stat(path.c_str(), &sp) == 0 && so.st_dev == sp.st_dev &&
         so.st_ino == sp.st_ino;
}

// The export, written as the log is read: one format's text for each
// contact, problems on standard error as they are found, a run of records
// that cannot be read in one line. Past kMostToldLines the lines are only
// counted, and a last line gives their number and the records left out in
// all: a log of which every other record is broken is not half a million
// lines.
class Export : public exports::LogStream::Sink {
 public:
  Export(const Options& options, const std::string& call, FILE* out, const exports::ListTable* table)
      : options_(options), call_(call), out_(out), table_(table) {}
  void begin() {
    if (options_.command == "list") put(table_->header());
    else if (options_.command == "csv") put(exports::csv_header());
    else if (options_.command == "adif") put(exports::adif_header(exports::utc_timestamp(std::time(nullptr))));
    else
      put(exports::cabrillo_header(call_, options_.contest, options_.headers, exports::station_call(options_.grid),
                                   exports::station_call(options_.operator_call)));
  }
  void contact(exports::Contact&& c) override {
    if (options_.command == "list") return put(table_->line(c));
    if (options_.command == "csv") return put(exports::csv_row(c));
    if (options_.command == "adif")
      return put(exports::adif_record(c, call_, options_.contest, exports::station_call(options_.grid),
                                      exports::station_call(options_.operator_call)));
    std::string line, why;
    if (exports::cabrillo_qso(c, call_, options_.exchange, line, why)) return put(line);
    ++not_exported_;
    problem("record " + std::to_string(c.number) + ": " + why + "; left out");
  }
  void problem(const std::string& message) override {
    if (++problem_lines_ <= kMostToldLines) tell(message);
  }
  void end() {
    if (options_.command == "list") put(table_->footer());
    else if (options_.command == "cabrillo") put(exports::cabrillo_footer());
  }
  // The total, once the lines have been cut short; `unreadable`: the
  // records the log stream left out.
  void tell_total(long long unreadable) {
    if (problem_lines_ <= kMostToldLines) return;
    tell(std::to_string(problem_lines_ - kMostToldLines) + " more lines like these; " +
         std::to_string(unreadable + not_exported_) + " records left out in all");
  }
  bool problems() const { return problem_lines_ > 0; }

 private:
  static constexpr long long kMostToldLines = 40;

  void put(const std::string& text) {
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), out_);
  }
  void tell(const std::string& message) {
    std::fprintf(stderr, "veska-log: %s: %s\n", options_.log_path.c_str(), message.c_str());
  }
  const Options& options_;
  const std::string& call_;
  FILE* out_;
  const exports::ListTable* table_;
  long long problem_lines_ = 0;
  long long not_exported_ = 0;  // read, but the format has no line for them
};

// Reads the log file through `sink` in pieces; false (errno set) when it
// could not be read to its end. `left_out`: the records that cannot be
// read.
bool read_log_file(FILE* log, exports::LogStream::Sink& sink, long long& left_out) {
  exports::LogStream stream(sink);
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, log)) > 0) stream.feed(std::string_view(buffer, n));
  left_out = stream.left_out();
  if (std::ferror(log)) return false;
  stream.finish();
  left_out = stream.left_out();
  return true;
}

// The list's columns are as wide as their widest cell: measured in a first
// reading, without a word about the records left out.
class Measure : public exports::LogStream::Sink {
 public:
  explicit Measure(exports::ListTable& table) : table_(table) {}
  void contact(exports::Contact&& c) override { table_.measure(c); }
  void problem(const std::string&) override {}

 private:
  exports::ListTable& table_;
};

// Prints errno, so nothing that may change it can come between the failure and this call.
void cannot_read(const Options& options) {
  std::fprintf(stderr, "veska-log: cannot read %s: %s\n", options.log_path.c_str(), std::strerror(errno));
}

int run(Options& options) {
  const bool wants_call = options.command == "adif" || options.command == "cabrillo";
  std::vector<std::string> station;
  if (options.log_path.empty() || (wants_call && !options.has_call)) station = station_lines();
  if (options.log_path.empty()) {
    if (station.size() <= kLineLogPath || station[kLineLogPath].empty()) {
      std::fprintf(stderr, "veska-log: no LOGFILE given, and no ./VESKA.MSG naming one\n");
      return 1;
    }
    options.log_path = station[kLineLogPath];
  }
  std::string call = options.call;
  if (!options.has_call && station.size() > kLineCall) call = station[kLineCall];
  call = exports::station_call(call);
  if (options.command == "cabrillo" && call.empty()) {
    std::fprintf(stderr, "veska-log: no own call sign: give --call CALL or run beside VESKA.MSG\n");
    return 1;
  }
  if (!options.output.empty() && same_file(options.output, options.log_path)) {
    std::fprintf(stderr, "veska-log: %s is the log file itself; not overwritten\n", options.output.c_str());
    return 1;
  }
  if (options.output.empty() && output_is(options.log_path)) {
    std::fprintf(stderr, "veska-log: standard output is the log file %s itself; nothing written\n",
                 options.log_path.c_str());
    return 1;
  }

  FILE* log = std::fopen(options.log_path.c_str(), "rb");
  if (log == nullptr) {
    cannot_read(options);
    return 1;
  }
  exports::ListTable table;
  if (options.command == "list") {
    Measure measure(table);
    long long unused = 0;
    if (!read_log_file(log, measure, unused)) {
      cannot_read(options);
      std::fclose(log);
      return 1;
    }
    std::rewind(log);
  }
  FILE* out = options.output.empty() ? stdout : std::fopen(options.output.c_str(), "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "veska-log: cannot write %s: %s\n", options.output.c_str(), std::strerror(errno));
    std::fclose(log);
    return 1;
  }
  Export exported(options, call, out, &table);
  exported.begin();
  long long unreadable = 0;
  const bool read = read_log_file(log, exported, unreadable);
  const int read_errno = errno;
  std::fclose(log);
  if (read) exported.end();
  exported.tell_total(unreadable);
  bool written = std::ferror(out) == 0;
  written = (out == stdout ? std::fflush(out) : std::fclose(out)) == 0 && written;
  if (!written && options.output.empty())
    std::fprintf(stderr, "veska-log: cannot write the output: %s\n", std::strerror(errno));
  else if (!written)
    std::fprintf(stderr, "veska-log: cannot write %s: %s\n", options.output.c_str(), std::strerror(errno));
  if (!read) {
    errno = read_errno;
    cannot_read(options);
  }
  return read && written && !exported.problems() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  switch (parse(argc, argv, options, error)) {
    case kExitOk: return 0;
    case kUsageError: return usage_error(error);
    case kRun: break;
  }
  // As veska does: everything after this, the station file, the log and
  // the output file, is found from DIR.
  if (!enter_station_directory("veska-log", options.directories)) return 1;
  return run(options);
}
