// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Running the zentak command under zentak_emu: its streams and status, and
// what the emulator reported about the module afterwards.
#ifndef ZENTAK_TESTS_ZENTAK_RUN_H
#define ZENTAK_TESTS_ZENTAK_RUN_H

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "emulator/launcher.h"

inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file name in TEST_TMPDIR of this test's own, since ctest runs them side
// by side.
inline std::string test_file(const std::string &what) {
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char &c : name)
        if (c == '/') c = '_';
    return std::string(TEST_TMPDIR) + "/" + what + "-" + name;
}

struct EmuRun {
    launch::Captured result;
    std::string report;
};

// zentak_emu with its options, then the program and its arguments (a
// "zentak" there is the command under test); env entries are set for it.
inline EmuRun emulate(const std::vector<std::string> &options, std::vector<std::string> program,
                      const std::vector<std::string> &env = {}) {
    const std::string report = test_file("report");
    std::remove(report.c_str());
    launch::Plan plan;
    plan.argv = {EMU};
    plan.argv.insert(plan.argv.end(), options.begin(), options.end());
    plan.argv.insert(plan.argv.end(), {"--report", report, "--"});
    for (std::string &word : program)
        if (word == "zentak") word = ZENTAK;
    plan.argv.insert(plan.argv.end(), program.begin(), program.end());
    plan.env = launch::environment(env);
    EmuRun run{launch::run_captured(plan), ""};
    run.report = read_file(report);
    return run;
}

#endif
