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

// The command line into `options`, or false and a one-line reason it is
// wrong.
bool parse_options(const std::vector<std::string>& args, Options& options, std::string& error);

// True for 127.0.0.0/8 and ::1 (and "localhost", which parse_options turns
// into 127.0.0.1).
bool is_loopback(const std::string& host);

// The longest password taken (the first line of the password file).
inline constexpr size_t kPasswordMax = 4096;

// The password from the first line of `path`, or false and a one-line
// reason it cannot be used (unreadable, readable or writable by group or
// others, empty or only blanks, longer than kPasswordMax).
bool read_password_file(const std::string& path, std::string& password, std::string& error);

// Whether the TLS key at `path` may be used; not when others may read or
// write it, or its group may write it, which `error` then says. Its group
// may read it (Debian's ssl-cert group reads /etc/ssl/private).
bool key_file_may_be_used(const std::string& path, std::string& error);

// Whether these options may start; `error` says why not (one line).
bool may_start(const Options& options, std::string& error);

}  // namespace web
