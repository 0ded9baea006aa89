// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The lines that put sound-card modems where the PK-232 stands:
//
//   VESKA_COMn=fldigi[:HOST[:PORT]][?agw=HOST:PORT&baudot=N&ascii=N]
//   VESKA_COMn=agw[:HOST[:PORT]]
//
// fldigi's XML-RPC server (by default 127.0.0.1:7362) works the text modes,
// a packet TNC's AGW server (Dire Wolf's, by default 127.0.0.1:8000) packet;
// baudot= and ascii= name the fldigi macros that set its RTTY for BAUDOT and
// ASCII (by default 46 and 47). To the program either line is a PK-232: it
// takes the PK-232's commands and answers as one does (pk232/protocol).
#pragma once

#include <memory>
#include <string>

#include "lines/line.h"

namespace modem {

// The line a "fldigi:..." or "agw:..." value names; open() says what is
// wrong with it.
std::unique_ptr<lines::LineBackend> make_modem_line(const std::string& name);

// Makes "fldigi:" and "agw:" line names that make_line_backend knows.
void register_modem_backends();

}  // namespace modem
