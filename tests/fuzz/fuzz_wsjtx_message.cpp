// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// A datagram from the network, read as WSJT-X's message and, where it
// reports a contact, into the worked-before table: the decoder refuses or
// takes it without reading past it, a message it takes is written back the
// same, and nothing a peer sends reaches the notice but a call of letters,
// digits and '/', and bands and modes of letters and digits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "network/reported.h"
#include "network/worked.h"
#include "wsjtx/message.h"

namespace {

void check_shown(const std::string& text) {
  for (char c : text) FUZZ_CHECK(c >= 0x20 && c <= 0x7E);
}

void check_worked(const network::Worked& worked) {
  FUZZ_CHECK(!worked.call.empty() && network::base_call(worked.call) == worked.call);
  for (const std::string* name : {&worked.band, &worked.mode_key, &worked.mode_shown})
    for (char c : *name) FUZZ_CHECK((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
  network::WorkedTable table;
  table.add_reported(worked);
  table.add_reported(worked);  // the same contact twice counts once
  const std::string notice = table.notice(worked.call, worked.band, worked.mode_key, worked.mode_shown);
  check_shown(notice);
  FUZZ_CHECK(notice.find(": WORKED 1 (LAST") != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  wsjtx::Message message;
  if (wsjtx::decode(bytes, message) != wsjtx::Fault::kNone) return 0;
  FUZZ_CHECK(message.schema >= wsjtx::kLowestSchema && message.schema <= wsjtx::kSchema);
  FUZZ_CHECK(message.id.size() <= wsjtx::kMaxText);
  network::Worked worked;
  switch (static_cast<wsjtx::Type>(message.type)) {
    case wsjtx::Type::kQsoLogged: {
      wsjtx::Message again;
      FUZZ_CHECK(wsjtx::decode(wsjtx::encode_qso_logged(message.id, message.schema, message.qso), again) ==
                 wsjtx::Fault::kNone);
      FUZZ_CHECK(again.qso.dx_call == message.qso.dx_call && again.qso.tx_hz == message.qso.tx_hz);
      FUZZ_CHECK(again.qso.time_on.ms == message.qso.time_on.ms && again.qso.time_on.day == message.qso.time_on.day);
      if (network::reported_by_qso_logged(message.qso, worked)) check_worked(worked);
      break;
    }
    case wsjtx::Type::kLoggedAdif: {
      FUZZ_CHECK(message.adif.size() <= wsjtx::kMaxAdif);
      wsjtx::Message again;
      FUZZ_CHECK(wsjtx::decode(wsjtx::encode_logged_adif(message.id, message.schema, message.adif), again) ==
                 wsjtx::Fault::kNone);
      FUZZ_CHECK(again.adif == message.adif);
      if (network::reported_by_adif(message.adif, worked)) check_worked(worked);
      break;
    }
    default: break;
  }
  return 0;
}
