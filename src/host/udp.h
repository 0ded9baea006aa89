// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The station's one UDP socket on the shack's network (VESKA_UDP): unicast
// to one peer, or a multicast group that it also joins. Non-blocking and in
// the host's one poll: a datagram that cannot go at once is dropped and
// counted, and what arrives is handed on from the poll as it comes. With
// VESKA_UDP unset there is no socket and every call here does nothing.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace host {

// With one peer, the socket takes datagrams from that peer's address and
// port alone (and, for a peer on this machine, listens on loopback only).
//
// VESKA_UDP as written: HOST:PORT, then options after '?' joined by '&':
// ttl=N (1 to 255, for a multicast group; 1 by default) and if=ADDR (the
// IPv4 address of the interface the group is sent on and joined on).
struct UdpSetting {
  std::string host;
  int port = 0;
  int ttl = 1;
  std::string interface_address;
};
// `setting` filled from `text`, or false and what is wrong with it.
bool parse_udp_setting(std::string_view text, UdpSetting& setting, std::string& error);

// Opens the socket VESKA_UDP names: true when it is open or unset, else
// false and the reason, as "VESKA_UDP=...: ...".
bool udp_open(std::string& error);
bool udp_is_open();
// True when the socket is a multicast group's.
bool udp_is_group();
// VESKA_UDP_ID, or "" when unset.
std::string udp_instance_id();

// Sends one datagram to the peer or group without waiting; false when it
// could not go (dropped and counted).
bool udp_send(std::string_view datagram);
// Datagrams of a long telling, at most `per_second` a second: from the
// poll, `next` is asked for the next one until it has none;
// udp_paced_wake() starts the asking again. Sent beside the others, which
// never wait for these.
void udp_paced(int per_second, std::function<bool(std::string&)> next);
void udp_paced_wake();
// Called from the poll with each datagram that arrives.
void udp_on_datagram(std::function<void(std::string_view)> receiver);
// Called from the poll every `period` (the first time one period after
// this call).
void udp_every(std::chrono::steady_clock::duration period, std::function<void()> tick);

struct UdpCounts {
  unsigned long sent = 0, dropped = 0, received = 0;
};
UdpCounts udp_counts();

// Closes the socket (a group is left as the socket closes).
void udp_close();

}  // namespace host
