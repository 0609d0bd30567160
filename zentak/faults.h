// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// Per-connection fault counters and the retry setting, inside the library
// only. Kept in a fixed table by handle, with atomic counts, so that counting
// needs neither a lock nor an allocation.
#ifndef ZENTAK_FAULTS_H
#define ZENTAK_FAULTS_H

#include <cstdint>

namespace zentak_fault_table {

// A new connection on handle: counts from zero, the default retry.
void joined(int handle);
// A failed transaction on handle with errno error.
void failed(int handle, int error);
// An exchange made again after a failure, and one that then succeeded.
void retried(int handle);
void recovered(int handle);
// A key code the module may have handed out whose reply was lost.
void key_lost(int handle);
// A display byte or instruction that may not have arrived.
void display_failed(int handle);
// A transaction that went unanswered at its address every try: the next
// ones on handle are made once, until one is answered.
void went_unanswered(int handle);
bool unanswered(int handle);
void answered(int handle);
// How many times at most an exchange that may be repeated is made again.
unsigned repeats(int handle);
// Whether the module behind handle may still wait for the rest of a
// settings exchange broken off by a failed write (until it is ended).
void exchange_left_open(int handle, bool open);
bool exchange_open(int handle);
// Whether a failure of errno error is worth trying again.
bool worth_repeating(int error);

}  // namespace zentak_fault_table

#endif
