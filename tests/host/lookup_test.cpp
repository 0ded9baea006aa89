// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Host names looked up without holding the program: a numeric address at
// once, a name on a thread of its own whose answer is taken once its
// descriptor is readable. No name server is asked: the names are the
// machine's own (localhost) or refused by the resolver itself.
#include "host/lookup.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>

#include <string>
#include <vector>

namespace {

using host::HostLookup;
using host::SocketAddress;

int port_of(const SocketAddress& a) {
  if (a.storage.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a.storage).sin_port);
  return ntohs(reinterpret_cast<const sockaddr_in6&>(a.storage).sin6_port);
}

// Waits as the program's poll does, for the answer's descriptor.
bool answered(HostLookup& lookup) {
  for (int i = 0; i < 50 && lookup.under_way(); ++i) {
    pollfd p{lookup.fd(), POLLIN, 0};
    if (::poll(&p, 1, 100) < 0) return false;
  }
  return !lookup.under_way();
}

TEST(HostLookup, ANumericAddressIsThereAtOnce) {
  const struct {
    const char* host;
    int family;
  } cases[] = {{"127.0.0.1", AF_INET}, {"::1", AF_INET6}};
  for (const auto& c : cases) {
    HostLookup lookup;
    lookup.start(c.host, "7362", true);
    EXPECT_FALSE(lookup.under_way()) << c.host;
    EXPECT_EQ(lookup.fd(), -1) << c.host;
    std::vector<SocketAddress> found;
    std::string error;
    ASSERT_TRUE(lookup.take(found, error)) << c.host << ": " << error;
    ASSERT_EQ(found.size(), 1u) << c.host;
    EXPECT_EQ(found[0].storage.ss_family, c.family) << c.host;
    EXPECT_EQ(port_of(found[0]), 7362) << c.host;
  }
}

TEST(HostLookup, ANameIsAnsweredThroughItsDescriptor) {
  HostLookup lookup;
  lookup.start("localhost", "7362", true);
  ASSERT_TRUE(answered(lookup));
  std::vector<SocketAddress> found;
  std::string error;
  ASSERT_TRUE(lookup.take(found, error)) << error;
  ASSERT_FALSE(found.empty());
  for (const SocketAddress& a : found) EXPECT_EQ(port_of(a), 7362);
}

TEST(HostLookup, WhatCannotBeFoundIsToldInTheResolversWords) {
  const struct {
    const char* host;
    const char* port;
    bool numeric_port;
  } cases[] = {
      {"no..such", "7362", true},  // an empty label: refused without asking a name server
      {"127.0.0.1", "x", true},  // no port number
  };
  for (const auto& c : cases) {
    HostLookup lookup;
    lookup.start(c.host, c.port, c.numeric_port);
    ASSERT_TRUE(answered(lookup)) << c.host;
    std::vector<SocketAddress> found;
    std::string error;
    EXPECT_FALSE(lookup.take(found, error)) << c.host;
    EXPECT_FALSE(error.empty()) << c.host;
  }
  HostLookup lookup;
  lookup.start("no..such", "7362", true);
  ASSERT_TRUE(answered(lookup));
  std::vector<SocketAddress> found;
  std::string error;
  EXPECT_FALSE(lookup.take(found, error));
  EXPECT_EQ(error, "Name or service not known");
}

// A lookup dropped, or started again, while under way: its answer goes
// nowhere, and the new one is taken.
TEST(HostLookup, ALookupDroppedWhileUnderWayLeavesNothingBehind) {
  for (int i = 0; i < 20; ++i) {
    HostLookup dropped;
    dropped.start("localhost", "1", true);
  }
  HostLookup lookup;
  lookup.start("no..such", "1", true);
  lookup.start("localhost", "2", true);
  ASSERT_TRUE(answered(lookup));
  std::vector<SocketAddress> found;
  std::string error;
  ASSERT_TRUE(lookup.take(found, error)) << error;
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(port_of(found[0]), 2);
}

}  // namespace
