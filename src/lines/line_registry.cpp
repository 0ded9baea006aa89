// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Which backend a VESKA_COMn value names.
#include <map>

#include "lines/device_line.h"
#include "host/power_on.h"
#include "lines/line.h"
#include "lines/socket_line.h"

namespace platform {
namespace {

PoweredOn<std::map<std::string, LineBackendFactory>> registry;

std::map<std::string, LineBackendFactory>& factories() { return registry.part; }

}  // namespace

void register_line_backend(const std::string& prefix, LineBackendFactory factory) {
  factories()[prefix] = std::move(factory);
}

std::unique_ptr<LineBackend> make_line_backend(const std::string& name) {
  // The longest registered prefix wins, so "sim:" and "sim:x:" can coexist.
  const LineBackendFactory* best = nullptr;
  size_t best_length = 0;
  for (const auto& [prefix, factory] : factories()) {
    if (name.compare(0, prefix.size(), prefix) == 0 && (best == nullptr || prefix.size() > best_length)) {
      best = &factory;
      best_length = prefix.size();
    }
  }
  if (best != nullptr) return (*best)(name);
  // A serial line over the network, as ser2net serves one.
  if (name.rfind("tcp:", 0) == 0) return std::make_unique<SocketLine>(name.substr(4), false);
  if (name.rfind("rfc2217:", 0) == 0) return std::make_unique<SocketLine>(name.substr(8), true);
  return std::make_unique<DeviceLine>(name);
}

}  // namespace platform
