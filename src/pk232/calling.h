// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// CQ (F3), QRZ (F4), CALL (F6) and the ARQ link's SELCAL.
#pragma once

extern char selcal_code[5];

int send_cq();
int send_qrz();
int send_call();
int arq_link();
