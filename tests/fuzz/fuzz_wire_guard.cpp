// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// A browser's bytes as veska-web reads them before libwebsockets does: an
// HTTP head, then (if the first byte says so) frames after the upgrade at
// the point the second byte names, in reads of the sizes the third byte
// gives. The guard's verdict never returns to `pass`, a head within the
// limit is never refused as too large, and the same bytes read in other
// pieces get the same verdict.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "web/wire_guard.h"

namespace {

web::WireGuard::Verdict read_all(std::string_view bytes, size_t upgrade_at, bool upgrade, size_t piece) {
  web::WireGuard guard;
  web::WireGuard::Verdict verdict = web::WireGuard::Verdict::pass;
  for (size_t at = 0; at < bytes.size();) {
    if (upgrade && at == upgrade_at) guard.upgraded();
    size_t n = std::min(piece, bytes.size() - at);
    if (upgrade && at < upgrade_at) n = std::min(n, upgrade_at - at);
    const web::WireGuard::Verdict next = guard.take(bytes.substr(at, n));
    if (verdict != web::WireGuard::Verdict::pass) FUZZ_CHECK(next == verdict);
    verdict = next;
    at += n;
  }
  return verdict;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const bool upgrade = (data[0] & 1) != 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
  const size_t upgrade_at = std::min<size_t>(bytes.size(), size_t{data[1]} * 4);
  const web::WireGuard::Verdict whole = read_all(bytes, upgrade_at, upgrade, bytes.size() + 1);
  FUZZ_CHECK(read_all(bytes, upgrade_at, upgrade, 1 + data[2] % 97) == whole);
  if (bytes.size() <= web::kHeadLimit) FUZZ_CHECK(whole != web::WireGuard::Verdict::head_too_large);
  if (!upgrade) FUZZ_CHECK(whole != web::WireGuard::Verdict::unmasked_frame);
  FUZZ_CHECK(web::WireGuard::answer(whole).empty() == (whole == web::WireGuard::Verdict::pass));
  return 0;
}
