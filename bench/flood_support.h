// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// What the receive-path benchmarks share: received text (received_text.h),
// a writer that pushes it down a pseudo-terminal while the
// program's terminal is read.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "harness/terminal.h"
#include "proc_cpu.h"
#include "received_text.h"

namespace flood {

// Writes all of `bytes` to the pseudo-terminal master `fd` as fast as the
// line takes them, reading `term` meanwhile so that the program on the
// other side never waits to write to its own terminal.
inline void write_all(int fd, std::string_view bytes, harness::Terminal& term) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    term.pump();
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, 1);
  }
}

}  // namespace flood
