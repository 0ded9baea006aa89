// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The Ctrl keys' labels for the page's key bar, as veska's help box shows
// them. veska is asked (`veska ARGS --labels`, in the directory and with the
// environment it is started with), so that the operator's messages file is
// found and read by the one program that reads it, with its one parser.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace web {

inline constexpr int kCtrlKeys = 10;  // Ctrl-F1 to Ctrl-F10
inline constexpr size_t kKeyLabelMax = 10;  // "CLEAR XOFF", the widest the help box shows
using KeyLabels = std::array<std::string, kCtrlKeys>;  // [n - 1] is Ctrl-Fn's, "" for none

// veska's "CTRL-Fn LABEL" lines into labels: only printable ASCII kept,
// each cut to kKeyLabelMax; any other line, or a key named twice, skipped.
KeyLabels parse_key_labels(std::string_view text);

// The labels of `program` started with `args` in `dir` ("" = here): false,
// with none and the reason in `error`, when it cannot be run or does not
// answer within a few seconds.
bool read_key_labels(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                     KeyLabels& labels, std::string& error);

}  // namespace web
