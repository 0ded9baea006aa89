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
std::string parse_listen(const std::string& value, Options& o) {
  std::string host, port;
  if (!value.empty() && value.front() == '[') {
    const auto close = value.find(']');
    if (close == std::string::npos || close + 1 >= value.size() || value[close + 1] != ':')
      return "--listen wants HOST:PORT or [ADDRESS]:PORT, not " + value;
    host = value.substr(1, close - 1);
    port = value.substr(close + 2);
  } else {
    const auto colon = value.rfind(':');
    if (colon == std::string::npos) return "--listen wants HOST:PORT, not " + value;
    host = value.substr(0, colon);
    port = value.substr(colon + 1);
  }
  if (host.empty() || host == "localhost") host = "127.0.0.1";
  in6_addr scratch{};
  if (inet_pton(AF_INET, host.c_str(), &scratch) != 1 && inet_pton(AF_INET6, host.c_str(), &scratch) != 1)
    return "--listen wants a numeric address (or localhost), not " + host;
  int number = -1;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (ec != std::errc() || end != port.data() + port.size() || number < 0 || number > 65535)
    return "--listen wants a port from 0 to 65535, not " + port;
  o.host = host;
  o.port = number;
  return "";
}

}  // namespace

Parsed parse_options(const std::vector<std::string>& args) {
  Parsed p;
  Options& o = p.options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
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
    if (!takes_value) {
      p.error = "unknown option " + a;
      return p;
    }
    if (i + 1 >= args.size()) {
      p.error = a + " wants a value";
      return p;
    }
    const std::string& v = args[++i];
    if (a == "--listen") p.error = parse_listen(v, o);
    else if (a == "--password-file") o.password_file = v;
    else if (a == "--cert") o.cert = v;
    else if (a == "--key") o.key = v;
    else o.dir = v;
    if (!p.error.empty()) return p;
  }
  if (o.cert.empty() != o.key.empty()) p.error = "--cert and --key go together";
  return p;
}

bool is_loopback(const std::string& host) {
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

Password read_password_file(const std::string& path) {
  Password result;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    result.error = path + ": " + std::strerror(errno);
    return result;
  }
  if (!S_ISREG(st.st_mode)) {
    result.error = path + " is not a file";
    return result;
  }
  if (st.st_mode & (S_IRWXG | S_IRWXO)) {
    result.error = path + " is open to others: chmod 600 " + path;
    return result;
  }
  std::ifstream in(path);
  if (!in) {
    result.error = path + ": " + std::strerror(errno);
    return result;
  }
  // No more of a long line than it takes to tell that it is too long.
  for (char c; result.password.size() <= kPasswordMax + 1 && in.get(c) && c != '\n';) result.password += c;
  if (!result.password.empty() && result.password.back() == '\r') result.password.pop_back();
  if (result.password.find_first_not_of(" \t") == std::string::npos)
    result.error = path + ": the first line, the password, is " + (result.password.empty() ? "empty" : "only blanks");
  else if (result.password.size() > kPasswordMax)
    result.error = path + ": the password is longer than " + std::to_string(kPasswordMax) + " characters";
  if (!result.error.empty()) result.password.clear();
  return result;
}

std::string key_file_refusal(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return path + ": " + std::strerror(errno);
  if (st.st_mode & (S_IRWXO | S_IWGRP)) return path + " is open to others: chmod 600 " + path;
  return "";
}

std::string refusal(const Options& options) {
  if (options.password_file.empty() && !is_loopback(options.host))
    return "without --password-file veska-web listens on a loopback address only (127.0.0.1, ::1), not " + options.host;
  return "";
}

}  // namespace web
