// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// This file defines recv itself: glibc's checked inline wrapper of it
// (_FORTIFY_SOURCE) must not be defined here too.
#undef _FORTIFY_SOURCE
#include "web/wire_tap.h"

#include <dlfcn.h>
#include <sys/socket.h>

#include <cerrno>
#include <unordered_map>
#include <utility>
#include <vector>

#include "web/wire_guard.h"

namespace web {
namespace {

struct Connection {
  WireGuard guard;
  void* ssl = nullptr;  // OpenSSL's, once it has read through TLS
};

// The connections, by descriptor, and those refused for an unmasked frame
// since the server last asked: libwebsockets serves them all on the one
// thread that calls these.
struct Connections {
  std::unordered_map<int, Connection> by_fd;
  std::vector<int> refused;
};

Connections& connections() {
  static auto* all = new Connections;  // never freed: reads may come at exit
  return *all;
}

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using RecvFn = ssize_t (*)(int, void*, size_t, int);
using SslReadFn = int (*)(void*, void*, int);
using SslWriteFn = int (*)(void*, const void*, int);
using SslGetFdFn = int (*)(const void*);

RecvFn real_recv() {
  static const auto real = next<RecvFn>("recv");
  return real;
}

SslWriteFn real_ssl_write() {
  static const auto real = next<SslWriteFn>("SSL_write");
  return real;
}

// What to do with bytes just read from a connection.
enum class Outcome {
  pass,  // hand them to libwebsockets
  hang_up,  // the guard's 431 is sent: close at once
  drop,  // a refused WebSocket: drop them, and what else is waiting
};

// Sends `bytes` on the connection, through TLS when it has it.
void send_raw(int fd, const Connection& c, std::string_view bytes) {
  if (c.ssl != nullptr) (void)real_ssl_write()(c.ssl, bytes.data(), static_cast<int>(bytes.size()));
  else (void)!send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

Outcome judge(int fd, const void* data, ssize_t n) {
  if (n <= 0) return Outcome::pass;
  Connections& all = connections();
  auto it = all.by_fd.find(fd);
  if (it == all.by_fd.end()) return Outcome::pass;
  const bool refused_before = it->second.guard.refused();
  const WireGuard::Verdict verdict = it->second.guard.take({static_cast<const char*>(data), static_cast<size_t>(n)});
  switch (verdict) {
    case WireGuard::Verdict::pass: return Outcome::pass;
    case WireGuard::Verdict::head_too_large:
      send_raw(fd, it->second, WireGuard::answer(verdict));
      all.by_fd.erase(it);
      return Outcome::hang_up;
    case WireGuard::Verdict::unmasked_frame:
      // Its close frame goes between the frames libwebsockets sends, never
      // into one it has half sent: the server sends it when it may write.
      if (!refused_before) all.refused.push_back(fd);
      return Outcome::drop;
  }
  return Outcome::pass;
}

// After the 431: the end of sending, and what has already come read and
// dropped, so that the close is a FIN that leaves the answer readable
// rather than a reset that may discard it.
void hang_up(int fd) {
  shutdown(fd, SHUT_WR);
  char scratch[4096];
  for (int i = 0; i < 16 && real_recv()(fd, scratch, sizeof scratch, MSG_DONTWAIT) > 0; ++i) {
  }
}

// Reads dropped from a refused connection at one call, at most: a flood
// from it never holds the loop.
constexpr int kDroppedReadsMax = 16;

}  // namespace

void watch_connection(int fd) { connections().by_fd[fd] = Connection{}; }

void connection_upgraded(int fd) {
  if (auto it = connections().by_fd.find(fd); it != connections().by_fd.end()) it->second.guard.upgraded();
}

// A descriptor may have closed and been taken by a new connection since it
// was refused: only those still refused are given.
std::vector<int> take_refused_connections() {
  Connections& all = connections();
  std::vector<int> fds = std::exchange(all.refused, {});
  std::erase_if(fds, [&all](int fd) {
    auto it = all.by_fd.find(fd);
    return it == all.by_fd.end() || !it->second.guard.refused();
  });
  return fds;
}

void send_refusal(int fd) {
  if (auto it = connections().by_fd.find(fd); it != connections().by_fd.end())
    send_raw(fd, it->second, WireGuard::answer(WireGuard::Verdict::unmasked_frame));
}

}  // namespace web

extern "C" {

ssize_t recv(int fd, void* buffer, size_t length, int flags) {
  const ssize_t n = web::real_recv()(fd, buffer, length, flags);
  if ((flags & MSG_PEEK) != 0) return n;  // a look at bytes still to come, as TLS's start is told from HTTP
  switch (web::judge(fd, buffer, n)) {
    case web::Outcome::pass: return n;
    case web::Outcome::hang_up:
      web::hang_up(fd);
      errno = ECONNRESET;
      return -1;
    case web::Outcome::drop:
      for (int i = 0; i < web::kDroppedReadsMax; ++i) {
        const ssize_t more = web::real_recv()(fd, buffer, length, flags | MSG_DONTWAIT);
        if (more <= 0) return more;  // the end, or nothing more now (errno says which)
      }
      errno = EAGAIN;
      return -1;
  }
  return n;
}

// OpenSSL's, with its SSL* left opaque: veska-web needs none of its headers.
int SSL_read(void* ssl, void* buffer, int length) {
  static const auto real = web::next<web::SslReadFn>("SSL_read");
  static const auto get_fd = web::next<web::SslGetFdFn>("SSL_get_fd");
  const int n = real(ssl, buffer, length);
  const int fd = get_fd(ssl);
  if (auto it = web::connections().by_fd.find(fd); it != web::connections().by_fd.end()) it->second.ssl = ssl;
  switch (web::judge(fd, buffer, n)) {
    case web::Outcome::pass: return n;
    case web::Outcome::hang_up: web::hang_up(fd); return -1;
    case web::Outcome::drop:
      // Read on until OpenSSL has nothing more: its last answer then tells
      // libwebsockets (through SSL_get_error) to wait for more. A flood
      // that never runs dry ends as a failed read, which closes it.
      for (int i = 0; i < web::kDroppedReadsMax; ++i) {
        const int more = real(ssl, buffer, length);
        if (more <= 0) return more;
      }
      return -1;
  }
  return n;
}

}  // extern "C"
