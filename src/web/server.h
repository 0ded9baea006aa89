// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The web server (libwebsockets): the page at "/", the terminal over a
// WebSocket at "/ws", and veska's pseudo-terminal in the same loop.
//
// Browsers: the first to connect operates, every other one watches. A
// watcher sees the same screen and its keys go nowhere; it may take over,
// and the operator's page is then told who took it. Each browser is named
// by the user name it gave Basic authentication and its address. Every
// browser is sent the screen whole when it joins, then veska's bytes as
// veska wrote them; one that has not taken kBacklogBound of them is sent
// the screen whole instead of its backlog, so that no browser holds veska
// or grows without bound.
//
// When veska ends, veska-web ends after it with `--once` (or on a signal);
// otherwise it stays, and the operator's page may start veska again.
//
// Bounds against every browser: its messages are read no faster than
// kMessagesPerSecond (its reads paused meanwhile, while it is pinged so
// that its hanging up is still noticed), nor while an answer to it is
// unsent; it takes over at most every kTakeOverInterval; a page
// that reads nothing is owed only the latest state (its role, veska
// running or not), never a queue of notices; connections stop being
// accepted while descriptors run short.
//
// Messages. Browser to veska-web: "k" + key bytes (the operator's only),
// "t" to take over, "s" to start veska again (the operator's, once veska
// has ended). veska-web to browser: binary frames are terminal bytes; text
// frames are "role operator NAME" (NAME: the page's own), "role watcher
// NAME" (NAME operates, "-" for nobody), "taken NAME", "running",
// "stopped TEXT" (veska has ended and may be started again), "ended TEXT"
// (veska-web ends too), "ctrl L1<TAB>...<TAB>L10" (the Ctrl keys' labels
// of the veska running, key_labels.h, sent on joining and on each start).
#pragma once

#include <memory>
#include <string>

#include "web/options.h"
#include "web/veska_child.h"

namespace web {

inline constexpr size_t kBacklogBound = size_t{64} * 1024;
inline constexpr int kMessagesPerSecond = 64;  // a key's message; 1 KiB of a paste counts as one more
inline constexpr int kTakeOverIntervalMs = 250;

class Server {
 public:
  // `password` empty: no authentication (a loopback address only);
  // `page_dir` holds index.html, veska.js, veska.css, xterm.js, xterm.css.
  Server(const Options& options, std::string password, std::string page_dir, VeskaChild& veska);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Listens; false with a one-line reason in `error`.
  bool listen(std::string& error);
  // The address to print: "http://127.0.0.1:PORT/".
  std::string url() const;
  // Serves veska's terminal (started by now) until veska-web ends (see
  // above), SIGTERM, SIGINT and SIGHUP read from `signals` (a signalfd);
  // returns the last veska's exit status.
  int run(int signals);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace web
