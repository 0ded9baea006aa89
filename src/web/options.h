// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// veska-web's command line, and the checks that keep the station closed to
// strangers before anything listens: without a password only a loopback
// address, and a password file that no one else may read.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace web {

struct Options {
  std::string host = "127.0.0.1";  // numeric, as given (IPv6 without brackets)
  int port = 8440;  // 0: any free port, printed at start-up
  std::string password_file;
  std::string cert;
  std::string key;
  std::string dir;  // veska's working directory ("" = ours)
  std::vector<std::string> veska_args;
  bool once = false;  // end with veska's status rather than offer to start it again
  bool help = false;
  bool version = false;
};

// The command line, or a one-line reason it is wrong.
struct Parsed {
  Options options;
  std::string error;
};
Parsed parse_options(const std::vector<std::string>& args);

// True for 127.0.0.0/8 and ::1 (and "localhost", which parse_options turns
// into 127.0.0.1).
bool is_loopback(const std::string& host);

// The longest password taken (the first line of the password file).
inline constexpr size_t kPasswordMax = 4096;

// The password from the first line of `path`, or a one-line reason it cannot
// be used (unreadable, readable or writable by group or others, empty or
// only blanks, longer than kPasswordMax).
struct Password {
  std::string password;
  std::string error;
};
Password read_password_file(const std::string& path);

// Why the TLS key at `path` must not be used (one line), or "" when it may:
// others may read or write it, or its group may write it. Its group may
// read it (Debian's ssl-cert group reads /etc/ssl/private).
std::string key_file_refusal(const std::string& path);

// Why these options must not start (one line), or "" when they may.
std::string refusal(const Options& options);

}  // namespace web
