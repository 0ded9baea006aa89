// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Packet through Dire Wolf's AGW server, as the modem behind the PK-232's
// language (pk232/protocol/modem.h): C CALL becomes an AX.25 connect, each
// line typed on the link one data frame, D a disconnect once what was
// typed has gone out; what the other station sends is received text, its
// disconnect the controller's. One link at a time, as the controller has.
// The text modes are not worked here: a line that routes them elsewhere
// (fldigi) or refuses them does so.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "pk232/protocol/modem.h"

namespace agw {

// The server VESKA expects when none is named: Dire Wolf's AGWPORT.
inline constexpr const char* kDefaultAddress = "127.0.0.1:8000";

// The station's call sign, registered with the server (VESKA.MSG's third
// line): set once by the program before its lines open.
void use_station_call(std::function<std::string()> call);

// The modem for the server at `host_port` ("HOST:PORT"), telling `events`.
// Nothing is connected until open().
std::unique_ptr<pk232::Modem> make_modem(const std::string& host_port, pk232::ModemEvents& events);

// Whether `call` is an AX.25 address: one to six letters and digits, and an
// SSID -0 to -15.
bool is_ax25_call(const std::string& call);

}  // namespace agw
