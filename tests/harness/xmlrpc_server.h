// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// A server of a test's own where fldigi's XML-RPC server is looked for (a
// hostile one, or a benchmark's scripted one): on a thread of its own, one
// connection at a time, each call read whole and handed to the owner's
// answer, which sends what it likes.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace harness {

// An HTTP answer with `body`, and one carrying a single XML-RPC value.
std::string http_answer(const std::string& body);
std::string xmlrpc_value_answer(const std::string& value);
// Sends all of `bytes`; false once the client has gone.
bool send_all(int fd, const std::string& bytes);

class XmlRpcServer {
 public:
  // Called on the server's thread with the call's text up to its
  // </methodCall>; false hangs up on the client.
  using Answer = std::function<bool(int fd, const std::string& call)>;
  explicit XmlRpcServer(Answer answer);
  ~XmlRpcServer();
  XmlRpcServer(const XmlRpcServer&) = delete;
  XmlRpcServer& operator=(const XmlRpcServer&) = delete;
  int port() const { return port_; }
  // True once the test is ending: an answer that goes on sending stops.
  bool stopping() const { return stop_; }

 private:
  void serve();
  void converse(int fd);

  Answer answer_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace harness
