// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The review of TEXT IN: the pane as a view of its last kRxHistoryLines
// lines, moved a line or a page at a time, while received text goes on
// into the history, the capture and the printer. The top frame line of
// the pane says REVIEW and how far back the view stands.
#pragma once

bool review_open();
// Opens the view at the live end, or closes it: the pane is live again,
// with what came in meanwhile.
void review_toggle();
// Moves the view `lines` further back (negative: towards the live end).
void review_move(long long lines);
// The rows the view moves for a page.
inline constexpr int kReviewPage = 14;
// Keeps the view on its lines and its heading true while lines come in;
// the main loop calls it when a pass takes nothing.
void review_service();
