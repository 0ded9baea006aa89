// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The web server (libwebsockets): the page at "/", the terminal over a
// WebSocket at "/ws", and veska's pseudo-terminal in the same loop.
//
// Browsers: the first to connect operates, every other one watches. A
// watcher sees the same screen and its keys go nowhere; it may take over,
// and the operator's page is then told who took it. Every browser is sent
// the screen whole when it joins, then veska's bytes as veska wrote them;
// one that has not taken kBacklogBound of them is sent the screen whole
// instead of its backlog, so that no browser holds veska or grows without
// bound.
//
// Messages. Browser to veska-web: "k" + key bytes (the operator's only),
// "t" to take over. veska-web to browser: binary frames are terminal
// bytes; text frames are "role operator", "role watcher NAME" (NAME
// operates, "-" for nobody), "taken NAME", "ended TEXT".
#pragma once

#include <memory>
#include <string>

#include "web/options.h"
#include "web/veska_child.h"

namespace web {

inline constexpr size_t kBacklogBound = size_t{64} * 1024;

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
  // Serves veska's terminal (started by now) until veska has ended and the
  // browsers have been told; returns veska's exit status.
  int run();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace web
