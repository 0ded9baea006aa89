// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// veska-web: the station from a browser. It starts veska in a
// pseudo-terminal of 80 x 25 and serves its screen and keyboard to browsers
// (the page at "/", the terminal at "/ws"). When veska ends, a page may
// start it again; with --once veska-web ends with veska's status.
//
//   veska-web [--listen HOST:PORT] [--password-file FILE]
//             [--cert FILE --key FILE] [-C DIR] [--once] [-- VESKA-ARGS]
//
// It prints one line on standard error when it listens:
// "veska-web: listening on http://127.0.0.1:8440/". A usage error, an
// address open to others without a password, a password file or TLS key
// open to others, or a password blank or too long is one line on standard
// error and status 2.
#include <sys/signalfd.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "web/log.h"
#include "web/options.h"
#include "web/server.h"
#include "web/veska_child.h"

namespace {

const char kUsage[] =
    "usage: veska-web [--listen HOST:PORT] [--password-file FILE] [--cert FILE --key FILE] [-C DIR] [--once] "
    "[-- VESKA-ARGS]\n";

int usage_error(const std::string& message) {
  std::fprintf(stderr, "veska-web: %s (veska-web --help shows the usage)\n", message.c_str());
  return 2;
}

// The page's files: beside the program in a build tree, else where
// `cmake --install` put them.
std::string page_dir() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string exe = n > 0 ? std::string(self, static_cast<size_t>(n)) : "";
  const std::string bin = exe.substr(0, exe.rfind('/'));
  for (const std::string& dir : {bin + "/web", bin + "/../share/veska/web"})
    if (access((dir + "/index.html").c_str(), R_OK) == 0) return dir;
  return "";
}

// The signals that end veska-web, read in its loop (the server passes
// them to veska, which ends; veska-web ends after it).
int signal_descriptor() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, s);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  return signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

}  // namespace

int main(int argc, char** argv) {
  web::Options options;
  std::string error;
  if (!web::parse_options(std::vector<std::string>(argv + 1, argv + argc), options, error)) return usage_error(error);
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::puts("veska-web " VESKA_VERSION);
    return 0;
  }
  if (!web::may_start(options, error)) return usage_error(error);
  if (!options.key.empty() && !web::key_file_may_be_used(options.key, error)) return usage_error(error);
  std::string password;
  if (!options.password_file.empty() && !web::read_password_file(options.password_file, password, error))
    return usage_error(error);
  const std::string page = page_dir();
  if (page.empty()) {
    std::fputs("veska-web: the page's files are missing (share/veska/web beside bin/)\n", stderr);
    return 1;
  }

  std::signal(SIGPIPE, SIG_IGN);
  const int signals = signal_descriptor();
  if (signals < 0) {
    std::perror("veska-web: signalfd");
    return 1;
  }
  web::VeskaChild veska;
  web::Server server(options, password, page, veska);
  if (!server.listen(error)) {
    std::fprintf(stderr, "veska-web: %s\n", error.c_str());
    return 1;
  }
  if (!veska.start(web::find_veska(), options.veska_args, options.dir, error)) {
    std::fprintf(stderr, "veska-web: cannot start veska: %s\n", error.c_str());
    return 1;
  }
  web::say("listening on %s", server.url().c_str());
  const int status = server.run(signals);
  web::flush_log(500);
  return status;
}
