// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Each daemon, unchanged, where its stop signals cannot be waited for: it
// must refuse to start rather than run on as a process SIGTERM cannot stop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/cases.h"
#include "tests/support/process.h"

namespace {

struct DaemonCase : NamedCase {
    const char *program;  // empty where the build leaves the daemon out
    std::vector<std::string> args;
};

class NoSignalfd : public testing::TestWithParam<DaemonCase> {};

TEST_P(NoSignalfd, RefusesToStartAndSaysWhy) {
    const DaemonCase &c = GetParam();
    if (*c.program == '\0') GTEST_SKIP() << c.name << " is not built";
    // A sanitizer build's runtime wants to come first; the preload goes before it.
    const char *asan = std::getenv("ASAN_OPTIONS");
    const RunResult run = run_program(
        c.program, c.args,
        {std::string("LD_PRELOAD=") + FAILING_SIGNALFD,
         std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"});
    EXPECT_EQ(run.err, "Error: cannot wait for signals: Cannot allocate memory\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 3);
}

// The bus is one that is not there, so a daemon that went on regardless
// would end with a bus error instead.
INSTANTIATE_TEST_SUITE_P(
    Daemons, NoSignalfd,
    testing::Values(DaemonCase{"Keyd", KEYD, {"-b", "/nonexistent/i2c-1"}},
                    DaemonCase{"Mqtt", MQTT, {"-c", "/dev/null", "-b", "/nonexistent/i2c-1"}}),
    ByName());

}  // namespace
