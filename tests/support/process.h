// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Run a program as a child process and collect what it wrote and its status.
#ifndef ZENTAK_TESTS_PROCESS_H
#define ZENTAK_TESTS_PROCESS_H

#include <string>
#include <vector>

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or 128 + signal
};

// env entries ("NAME=value") are set in the test's own environment. A
// program still running after 30 s, or writing more than 4 MiB, is killed
// (status 128 + SIGKILL).
RunResult run_program(const std::string &path, const std::vector<std::string> &args,
                      const std::vector<std::string> &env = {});

std::string read_file(const std::string &path);

// A run of a tool built on the recording provider, with the recorder's log.
struct RecordedRun {
    RunResult result;
    std::vector<std::string> log;
};

// reads is the reply list in the recorder's syntax ("2,10,x"); extra_env adds
// further ZENTAK_REC_* settings. The log goes through a file in TEST_TMPDIR.
RecordedRun run_recorded(const std::string &tool, const std::vector<std::string> &args,
                         const std::string &reads, const std::vector<std::string> &extra_env = {});

#endif
