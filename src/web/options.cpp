// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "web/options.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>

namespace web {
namespace {

// "HOST:PORT", "[V6]:PORT" or ":PORT" (the loopback address).
bool parse_listen(const std::string& value, Options& o, std::string& error) {
  std::string host, port;
  if (!value.empty() && value.front() == '[') {
    const auto close = value.find(']');
    // In "[::1]:8080" the bracket closes at 4 and the colon must stand at 5, which leaves "::1" as
    // the host and "8080" as the port.
    if (close == std::string::npos || close + 1 >= value.size() || value[close + 1] != ':')
      return error = "--listen wants HOST:PORT or [ADDRESS]:PORT, not " + value, false;
    host = value.substr(1, close - 1);
    port = value.substr(close + 2);
  } else {
    // The last colon divides the two, so an IPv6 address without brackets also works: "::1:8080"
    // is host "::1", port "8080".
    const auto colon = value.rfind(':');
    if (colon == std::string::npos) return error = "--listen wants HOST:PORT, not " + value, false;
    host = value.substr(0, colon);
    port = value.substr(colon + 1);
  }
  if (host.empty() || host == "localhost") host = "127.0.0.1";
  // Large enough for an address of either family; only whether it parses matters, and the bytes
  // are not used.
  in6_addr scratch{};
  if (inet_pton(AF_INET, host.c_str(), &scratch) != 1 && inet_pton(AF_INET6, host.c_str(), &scratch) != 1)
    return error = "--listen wants a numeric address (or localhost), not " + host, false;
  int number = -1;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  // An empty port fails in from_chars, and "80x" is caught because the parse stops before the end
  // of the text. Port 0 is accepted.
  if (ec != std::errc() || end != port.data() + port.size() || number < 0 || number > 65535)
    return error = "--listen wants a port from 0 to 65535, not " + port, false;
  // Written only once both parts have passed, so a refused value leaves the options as they were.
  o.host = host;
  o.port = number;
  return true;
}

}  // namespace

// Starts from the defaults, and an option given twice keeps its last value. After a failure the
// options read before it remain set in o.
bool parse_options(const std::vector<std::string>& args, Options& o, std::string& error) {
  o = Options{};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      // Everything after "--" is passed on unexamined, even words that look like options of ours.
      o.veska_args.assign(args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    }
    if (a == "--help" || a == "-h") {
      o.help = true;
      continue;
    }
    if (a == "--version") {
      o.version = true;
      continue;
    }
    if (a == "--once") {
      o.once = true;
      continue;
    }
    const bool takes_value = a == "--listen" || a == "--password-file" || a == "--cert" || a == "--key" || a == "-C";
    if (!takes_value) return error = "unknown option " + a, false;
    if (i + 1 >= args.size()) return error = a + " wants a value", false;
    // The next word is the value whatever it looks like: "--cert --key" makes "--key" the
    // certificate's path.
    const std::string& v = args[++i];
    if (a == "--listen" && !parse_listen(v, o, error)) return false;
    if (a == "--password-file") o.password_file = v;
    else if (a == "--cert") o.cert = v;
    else if (a == "--key") o.key = v;
    else if (a == "-C") o.dir = v;
  }
  if (o.cert.empty() != o.key.empty()) return error = "--cert and --key go together", false;
  return true;
}

bool is_loopback(const std::string& host) {
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

bool read_password_file(const std::string& path, std::string& password, std::string& error) {
  password.clear();
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return error = path + ": " + std::strerror(errno), false;
  // stat follows symbolic links, so a link to a regular file is accepted.
  if (!S_ISREG(st.st_mode)) return error = path + " is not a file", false;
  // Any permission for group or others is refused, reading included: 0600 and 0400 pass, 0640 does
  // not.
  if (st.st_mode & (S_IRWXG | S_IRWXO)) return error = path + " is open to others: chmod 600 " + path, false;
  std::ifstream in(path);
  if (!in) return error = path + ": " + std::strerror(errno), false;
  // No more of a long line than it takes to tell that it is too long.
  std::string line;
  // Reads up to kPasswordMax + 2 characters, so that a line still one too long after losing a
  // carriage return is recognised below.
  for (char c; line.size() <= kPasswordMax + 1 && in.get(c) && c != '\n';) line += c;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // An empty line has no such character either, so this catches both cases; blanks around or
  // inside a password are kept as part of it.
  if (line.find_first_not_of(" \t") == std::string::npos)
    return error = path + ": the first line, the password, is " + (line.empty() ? "empty" : "only blanks"), false;
  if (line.size() > kPasswordMax)
    return error = path + ": the password is longer than " + std::to_string(kPasswordMax) + " characters", false;
  password = std::move(line);
  return true;
}

bool key_file_may_be_used(const std::string& path, std::string& error) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return error = path + ": " + std::strerror(errno), false;
  // Looser than for the password file: the group may read the key but not write it, so 0640 passes
  // and 0644 does not.
  if (st.st_mode & (S_IRWXO | S_IWGRP)) return error = path + " is open to others: chmod 600 " + path, false;
  return true;
}

bool may_start(const Options& options, std::string& error) {
  // Only whether a password file was named counts here; its content is checked by
  // read_password_file().
  if (options.password_file.empty() && !is_loopback(options.host))
    return error = "without --password-file veska-web listens on a loopback address only (127.0.0.1, ::1), not " +
                   options.host,
           false;
  return true;
}

}  // namespace web
