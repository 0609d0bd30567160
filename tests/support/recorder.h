// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// A bus provider for tests: it logs every transaction and pause as a line of
// text and answers reads from a script, with failures where the test asks.
//
// In a test program, reset() sets the script. A program linked with it and
// run as a process (the tools' test builds) takes its script from the
// environment instead and appends its log to a file at exit:
//   ZENTAK_REC_READS      replies, e.g. "2,10,0x80,x" (x: that read fails)
//   ZENTAK_REC_FAIL_FROM  index of the first transaction that fails, and all after it
//   ZENTAK_REC_FAIL_AT    indices of single failing transactions, e.g. "0,7"
//   ZENTAK_REC_ERRNO      errno of a failed transaction (default EREMOTEIO)
//   ZENTAK_REC_SETUP_ERRNO  make the setup call fail with this errno
//   ZENTAK_REC_LOG        file that receives the log, one line per event
//   ZENTAK_REC_REAL_PAUSES  set: delay and delayMicroseconds also wait as asked
#ifndef ZENTAK_TESTS_RECORDER_H
#define ZENTAK_TESTS_RECORDER_H

#include <cerrno>
#include <climits>
#include <set>
#include <string>
#include <vector>

namespace rec {

// A scripted reply that makes its read fail.
constexpr int FAIL = INT_MIN;

// The device handle that a successful setup returns unless told otherwise.
constexpr int setup_handle = 3;

struct Script {
    std::vector<int> reads;           // replies in order; past the end reads give 0
    long fail_from = -1;              // transactions from this index on fail
    std::set<long> fail_at;           // these transactions fail
    int fail_errno = EREMOTEIO;       // errno of a failed transaction
    int setup_result = setup_handle;  // the handle that setup returns
    int setup_errno = 0;              // non-zero: setup fails with this errno
};

// Clear the log and use this script from now on.
void reset(const Script &script = {});

// Every event so far, e.g. "setup 0x3c" ("setup /dev/i2c-3 0x3c" on a named
// bus), "write 0xa0", "write 0x1f 0x01",
// "read 0x02", "read fail", "delay 30", "delayus 250", "usleep 1000".
const std::vector<std::string> &log();

// Parse a reply list in the environment's syntax ("2,0x0a,x").
std::vector<int> parse_reads(const std::string &text);

}  // namespace rec

#endif
