// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// A program run under zentak_emu (EMU): its streams and status as passed
// through, and what the emulator reported about the module afterwards.
#ifndef ZENTAK_TESTS_EMULATE_H
#define ZENTAK_TESTS_EMULATE_H

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/test_file.h"

struct EmuRun {
    RunResult result;
    std::string report;
};

// zentak_emu with its options, then the program and its arguments; env
// entries are set for it. The report goes to a file, so that the program's
// standard error can be compared byte for byte. Where the test names the
// zentak command (ZENTAK), a word "zentak" in the program stands for it.
inline EmuRun emulate(const std::vector<std::string> &options, std::vector<std::string> program,
                      const std::vector<std::string> &env = {}) {
    const std::string report = test_file("report");
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--report", report, "--"});
#ifdef ZENTAK
    for (std::string &word : program)
        if (word == "zentak") word = ZENTAK;
#endif
    args.insert(args.end(), program.begin(), program.end());
    EmuRun run{run_program(EMU, args, env), ""};
    run.report = read_file(report);
    return run;
}

#endif
