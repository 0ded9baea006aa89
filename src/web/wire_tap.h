// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Every read libwebsockets makes from a browser's connection, plain
// (recv) or TLS (SSL_read), passes its bytes through the connection's
// WireGuard first. veska-web defines recv and SSL_read itself, so that
// libwebsockets' calls reach them, and calls the C library's and OpenSSL's
// own; on a guard's verdict it sends the guard's answer and gives
// libwebsockets a failed read, which closes the connection.
#pragma once

namespace web {

// A connection just accepted on `fd`: its bytes are watched from now on.
void watch_connection(int fd);
// The connection on `fd` is a WebSocket now.
void connection_upgraded(int fd);

}  // namespace web
