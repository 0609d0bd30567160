// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Runs a program with a time limit and an output limit, for runs that may
// never end: a tool that loops on a dead bus is killed, together with every
// process it started, and one that prints without end is stopped by the
// file-size limit (SIGXFSZ) before it fills the disk or the memory.
#ifndef ZENTAK_TESTS_FAULT_BOUNDED_RUN_H
#define ZENTAK_TESTS_FAULT_BOUNDED_RUN_H

#include <string>
#include <vector>

struct BoundedRun {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or 128 + signal
    bool timed_out = false;
};

// env entries ("NAME=value") are added to the environment; out and err go
// through files in dir.
BoundedRun run_bounded(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                       const std::string &dir, int limit_ms);

#endif
