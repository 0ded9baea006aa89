// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
#include "harness/xmlrpc_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

#include "harness/bridges.h"

namespace harness {

// Content-Length is counted from the body's bytes, so the client knows where this answer ends on a
// connection that stays open for further calls.
std::string http_answer(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body;
}

std::string xmlrpc_value_answer(const std::string& value) {
  return http_answer("<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>\r\n\t<value>" + value +
                     "</value>\r\n</param></params></methodResponse>\r\n");
}

// One send may take only part of the bytes, so the loop goes on from where the last one stopped.
// MSG_NOSIGNAL makes a vanished client a false return instead of a SIGPIPE that would end the test
// process. Empty input sends nothing and returns true.
bool send_all(int fd, const std::string& bytes) {
  for (size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

XmlRpcServer::XmlRpcServer(Answer answer) : answer_(std::move(answer)) {
  // Listening comes before the thread starts, as serve() polls this descriptor.
  listener_ = listen_on_loopback(port_, 4);
  thread_ = std::thread([this] { serve(); });
}

XmlRpcServer::~XmlRpcServer() {
  // The thread is joined before the listener closes, so serve() never polls a closed descriptor.
  // Its 50 ms polls let it notice the flag even with no client.
  stop_ = true;
  thread_.join();
  ::close(listener_);
}

void XmlRpcServer::serve() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    converse(fd);
    ::close(fd);
  }
}

// Reads calls and answers them until the client goes or the test ends.
void XmlRpcServer::converse(int fd) {
  std::string in;
  char buffer[8192];
  while (!stop_) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    in.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = in.find("</methodCall>")) != std::string::npos;) {
      const std::string call = in.substr(0, end);
      in.erase(0, in.find('\n', end) + 1);
      if (!answer_(fd, call)) return;
    }
  }
}

}  // namespace harness
