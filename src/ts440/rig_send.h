// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The way out to the TS-440: commands are queued for its port, never shown.
#pragma once

// Queues `text` for the TS-440, each byte waiting for room while the line
// drains, so that a command or a burst of tuning commands arrives whole.
void rig_send(const char* text);
