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

#include "web/wire_guard.h"

namespace web {
namespace {

// The connections, by descriptor: libwebsockets serves them all on the one
// thread that calls these.
std::unordered_map<int, WireGuard>& guards() {
  static auto* map = new std::unordered_map<int, WireGuard>;  // never freed: reads may come at exit
  return *map;
}

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using RecvFn = ssize_t (*)(int, void*, size_t, int);
using SslReadFn = int (*)(void*, void*, int);
using SslWriteFn = int (*)(void*, const void*, int);
using SslGetFdFn = int (*)(const void*);

// The verdict on bytes just read from `fd`; on a refusal, `answer` is called
// with what to send.
template <typename Send>
bool passes(int fd, const void* data, ssize_t n, Send answer) {
  if (n <= 0) return true;
  auto it = guards().find(fd);
  if (it == guards().end()) return true;
  const WireGuard::Verdict verdict = it->second.take({static_cast<const char*>(data), static_cast<size_t>(n)});
  if (verdict == WireGuard::Verdict::pass) return true;
  answer(WireGuard::answer(verdict));
  guards().erase(it);
  return false;
}

// After the answer: the end of sending, and what has already come read
// and dropped, so that the close is a FIN that leaves the answer readable
// rather than a reset that may discard it.
void hang_up(int fd, RecvFn real_recv) {
  shutdown(fd, SHUT_WR);
  char scratch[4096];
  for (int i = 0; i < 16 && real_recv(fd, scratch, sizeof scratch, MSG_DONTWAIT) > 0; ++i) {
  }
}

RecvFn real_recv() {
  static const auto real = next<RecvFn>("recv");
  return real;
}

}  // namespace

void watch_connection(int fd) { guards()[fd] = WireGuard(); }

void connection_upgraded(int fd) {
  if (auto it = guards().find(fd); it != guards().end()) it->second.upgraded();
}

}  // namespace web

extern "C" {

ssize_t recv(int fd, void* buffer, size_t length, int flags) {
  const ssize_t n = web::real_recv()(fd, buffer, length, flags);
  if ((flags & MSG_PEEK) != 0) return n;  // a look at bytes still to come, as TLS's start is told from HTTP
  if (web::passes(fd, buffer, n, [fd](std::string_view answer) {
        (void)!send(fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      }))
    return n;
  web::hang_up(fd, web::real_recv());
  errno = ECONNRESET;
  return -1;
}

// OpenSSL's, with its SSL* left opaque: veska-web needs none of its headers.
int SSL_read(void* ssl, void* buffer, int length) {
  static const auto real = web::next<web::SslReadFn>("SSL_read");
  static const auto write = web::next<web::SslWriteFn>("SSL_write");
  static const auto get_fd = web::next<web::SslGetFdFn>("SSL_get_fd");
  const int n = real(ssl, buffer, length);
  const int fd = get_fd(ssl);
  if (web::passes(fd, buffer, n,
                  [ssl](std::string_view answer) { (void)write(ssl, answer.data(), static_cast<int>(answer.size())); }))
    return n;
  web::hang_up(fd, web::real_recv());
  return -1;
}

}  // extern "C"
