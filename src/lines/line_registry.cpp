// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Which backend a VESKA_COMn value names.
#include <map>

#include "host/power_on.h"
#include "lines/device_line.h"
#include "lines/line.h"
#include "lines/socket_line.h"

namespace lines {
namespace {

// The backends registered by prefix, and what each prefix takes as the
// operator writes it.
struct Registry {
  std::map<std::string, LineBackendFactory> factories;
  std::map<std::string, std::string> forms;
};
host::PoweredOn<Registry> the_registry;

std::map<std::string, LineBackendFactory>& factories() { return the_registry.part.factories; }
std::map<std::string, std::string>& registered_forms() { return the_registry.part.forms; }

// The forms built in here, each with what it is.
constexpr const char* kBuiltInForms[][2] = {
    {"tcp:", "tcp:HOST:PORT            a serial port served raw over the network (ser2net)"},
    {"rfc2217:", "rfc2217:HOST:PORT        the same, with the speed set through RFC 2217"},
    {"hamlib:", "hamlib:MODEL[@DEVICE]    a rig under Hamlib's control (hamlib:1 is its dummy rig)"},
};

}  // namespace

void register_line_backend(const std::string& prefix, LineBackendFactory factory, std::string forms) {
  factories()[prefix] = std::move(factory);
  if (!forms.empty()) registered_forms()[prefix] = std::move(forms);
}

std::string line_forms() {
  std::string text = "a device path            a serial port, a USB adapter, a pseudo-terminal (/dev/ttyUSB0)\n";
  for (const auto& form : kBuiltInForms) text += std::string(form[1]) + "\n";
  for (const auto& [prefix, forms] : registered_forms()) text += forms + "\n";
  return text;
}

bool names_line_form(const std::string& name) {
  for (const auto& [prefix, factory] : factories())
    if (name.rfind(prefix, 0) == 0) return true;
  for (const auto& form : kBuiltInForms)
    if (name.rfind(form[0], 0) == 0) return true;
  return false;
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

}  // namespace lines
