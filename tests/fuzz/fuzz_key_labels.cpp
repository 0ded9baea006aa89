// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// veska's answer to --labels as veska-web takes it for the page: whatever
// the bytes, each label is printable ASCII of at most kKeyLabelMax.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "web/key_labels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const web::KeyLabels labels = web::parse_key_labels(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const std::string& label : labels) {
    FUZZ_CHECK(label.size() <= web::kKeyLabelMax);
    for (char c : label) FUZZ_CHECK(c >= 0x20 && c < 0x7F);
  }
  return 0;
}
