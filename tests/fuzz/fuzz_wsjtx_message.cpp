// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// A datagram from the network, read as WSJT-X's message and, where it
// reports a contact, into the worked-before table: the decoder refuses or
// takes it without reading past it, a message it takes is written back the
// same, and nothing a peer sends reaches the notice but a call of letters,
// digits and '/', bands and modes of the table's names, real dates and a
// peer's id of plain characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "network/reported.h"
#include "network/worked.h"
#include "wsjtx/message.h"

namespace {

void check_shown(const std::string& text) {
  for (char c : text) FUZZ_CHECK(c >= 0x20 && c <= 0x7E);
}

void check_worked(const network::Worked& worked, const std::string& by) {
  FUZZ_CHECK(!worked.call.view().empty() && network::base_call(worked.call.view()) == worked.call.view());
  FUZZ_CHECK(worked.date == 0 ||
             network::checked_date(worked.date / 10000, worked.date / 100 % 100, worked.date % 100) == worked.date);
  FUZZ_CHECK(worked.minute >= 0 && worked.minute < 24 * 60);
  FUZZ_CHECK(worked.band == 0 || !network::band_name(worked.band).empty());
  FUZZ_CHECK(worked.mode == 0 || !network::mode_name(worked.mode).empty());
  network::WorkedBefore table;  // no log: ready at once
  FUZZ_CHECK(table.add_reported(worked, by));
  FUZZ_CHECK(!table.add_reported(worked, by));  // the same contact twice counts once
  const std::vector<std::string> forms = table.table().notice(worked.call.view(), worked.band, worked.mode);
  FUZZ_CHECK(!forms.empty() && forms.front().find(": WORKED 1") != std::string::npos);
  for (const std::string& form : forms) check_shown(form);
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
      if (network::reported_by_qso_logged(message.qso, worked)) check_worked(worked, message.id);
      break;
    }
    case wsjtx::Type::kSiteContact: {
      wsjtx::Message again;
      FUZZ_CHECK(wsjtx::decode(wsjtx::encode_site_contact(message.id, message.schema, message.qso), again) ==
                 wsjtx::Fault::kNone);
      FUZZ_CHECK(again.qso.dx_call == message.qso.dx_call && again.qso.mode == message.qso.mode);
      if (network::reported_by_site_contact(message.qso, worked)) check_worked(worked, message.id);
      break;
    }
    case wsjtx::Type::kSiteAsk: {
      wsjtx::Message again;
      FUZZ_CHECK(wsjtx::decode(wsjtx::encode_site_ask(message.id, message.schema, message.contest), again) ==
                 wsjtx::Fault::kNone);
      FUZZ_CHECK(again.contest == message.contest);
      break;
    }
    case wsjtx::Type::kLoggedAdif: {
      FUZZ_CHECK(message.adif.size() <= wsjtx::kMaxAdif);
      wsjtx::Message again;
      FUZZ_CHECK(wsjtx::decode(wsjtx::encode_logged_adif(message.id, message.schema, message.adif), again) ==
                 wsjtx::Fault::kNone);
      FUZZ_CHECK(again.adif == message.adif);
      if (network::reported_by_adif(message.adif, worked)) check_worked(worked, message.id);
      break;
    }
    default: break;
  }
  return 0;
}
