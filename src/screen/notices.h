// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The bottom frame line's notices. Several parts of the station speak there
// where the banner stands; each owns a kind, sets its text or clears it, and
// the line shows them together in the order of the kinds, joined by "; ",
// or the banner when none has text:
//   kLines   what the lines report (down, still opening, no answer)
//   kFlash   a moment's news (a contact on disk, a frequency refused),
//            shown for kFlashSeconds by flash_notice
//   kWorked  whether the QSO call was worked before, until it is cleared
// A notice is drawn only when the shown text changes.
#pragma once

#include <string>
#include <vector>

enum class NoticeKind { kLines, kFlash, kWorked };

inline constexpr int kFlashSeconds = 3;
// The characters the line shows of the notices, with a blank either side
// within the frame's 76 columns; what is longer is cut.
inline constexpr int kNoticeWidth = 74;

// Sets the kind's text (nullptr or "" clears it) and redraws the line if
// what it shows has changed.
void set_notice(NoticeKind kind, const char* text);
// The same with the kind's texts from the fullest to the shortest: the line
// shows the fullest that fits beside the other kinds' (the shortest when
// none does). None clears it.
void set_notice_forms(NoticeKind kind, std::vector<std::string> forms);

// Shows `text` as the kFlash notice until kFlashSeconds have passed.
void flash_notice(const char* text);

// Clears a flash notice whose time is up; the main loop calls it on every
// pass (while no flash is shown it tests one flag).
void expire_notices();
// Milliseconds until a flash notice's time is up, or -1 while none is
// shown: the main loop wakes for it.
long ms_to_notice_expiry();

// Draws the line again as it stands (after the screen was redrawn whole).
void redraw_notices();
