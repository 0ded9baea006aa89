// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Every read libwebsockets makes from a browser's connection, plain
// (recv) or TLS (SSL_read), passes its bytes through the connection's
// WireGuard first. veska-web defines recv and SSL_read itself, so that
// libwebsockets' calls reach them, and calls the C library's and OpenSSL's
// own. On a head too large it sends the guard's 431 and gives
// libwebsockets a failed read, which closes the connection. A WebSocket
// that sends an unmasked frame is refused: what it sends from then on is
// dropped, and the server, when it may next write to it (never inside a
// frame libwebsockets has half sent), sends a close frame with status 1002
// and hangs up.
#pragma once

#include <vector>

namespace web {

// A connection just accepted on `fd`: its bytes are watched from now on.
void watch_connection(int fd);
// The connection on `fd` is a WebSocket now.
void connection_upgraded(int fd);
// The WebSockets refused since the last call, by descriptor.
std::vector<int> take_refused_connections();
// Sends a refused WebSocket its close frame (status 1002); call it only
// where libwebsockets may write, which is between its frames.
void send_refusal(int fd);

}  // namespace web
