// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The launcher: what a started program writes and its status come back, a
// run past its limits is ended with everything it started, and the program
// starts with the signal handling it was given.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "emulator/launcher.h"

namespace {

// Starts real child processes through launch::run_captured and checks the Captured that comes
// back: streams, status, error text and the two limit flags. Most plans come from shell(), which
// runs a script with one extra variable in its environment; the tests for a missing program and
// for signals fill in argv themselves. Signal actions, LD_PRELOAD and ASAN_OPTIONS belong to the
// test process itself, so a test that changes them has to undo that before the next test starts a
// program.
launch::Plan shell(const std::string &script) {
    launch::Plan plan;
    plan.argv = {"sh", "-c", script};
    plan.env = launch::environment({"ZENTAK_LAUNCH_TEST=set"});
    return plan;
}

TEST(Launcher, CollectsStreamsStatusAndTheEnvironment) {
    const launch::Captured run =
        launch::run_captured(shell("echo $ZENTAK_LAUNCH_TEST; echo err >&2; exit 3"));
    EXPECT_EQ(run.out, "set\n");
    EXPECT_EQ(run.err, "err\n");
    EXPECT_EQ(run.status, 3);
    // $$ is the shell's own pid, so sh dies from the signal instead of exiting; that is reported
    // as 128 plus the number, 143 for SIGTERM.
    EXPECT_EQ(launch::run_captured(shell("kill -TERM $$")).status, 128 + SIGTERM);
}

// Neither gone nor a zombie waiting for its reaper.
bool running(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The name in parentheses may itself hold spaces or a ')', so the last ')' is the one that
    // counts. In "12 (sleep) S" it is at 9 and the state letter at 11.
    const size_t name_end = line.rfind(')');
    return name_end == std::string::npos || line.substr(name_end + 2, 1) != "Z";
}

TEST(Launcher, ARunPastItsLimitIsEndedWithWhatItStarted) {
    const std::string pid_file = std::string(TEST_TMPDIR) + "/launcher-grandchild.pid";
    // The sleep is a child of sh, not of the launcher, so ending sh alone would leave it running.
    // Its pid goes to a file for the check below.
    launch::Plan plan = shell("sleep 30 & echo $! >" + pid_file + "; wait");
    plan.own_group = true;
    const launch::Captured slow = launch::run_captured(plan, {300, 1 << 20});
    EXPECT_TRUE(slow.timed_out);
    EXPECT_EQ(slow.status, 128 + SIGKILL);
    long grandchild = 0;
    std::ifstream(pid_file) >> grandchild;
    // With pid 0 there would be no /proc entry, and running() would report the child as ended
    // without any proof.
    ASSERT_GT(grandchild, 0);
    // SIGKILL takes effect soon, not at once.
    for (int tries = 0; tries < 200 && running(grandchild); ++tries) usleep(10000);
    EXPECT_FALSE(running(grandchild)) << "the program's own child still runs";
    std::remove(pid_file.c_str());

    // yes never stops writing, so here the output limit of 65536 is reached long before the time
    // limit.
    const launch::Captured chatty = launch::run_captured(shell("yes"), {30000, 1 << 16});
    EXPECT_TRUE(chatty.too_much_output);
    EXPECT_EQ(chatty.status, 128 + SIGKILL);
}

TEST(Launcher, SaysWhyAProgramCannotStart) {
    launch::Plan plan;
    plan.argv = {"/no/such/program"};
    const launch::Captured run = launch::run_captured(plan);
    EXPECT_EQ(run.status, -1);
    EXPECT_EQ(run.error, "cannot run /no/such/program: No such file or directory");
}

// SigIgn of /proc/self/status, as the program saw it.
unsigned long ignored_signals(const launch::Plan &plan) {
    const launch::Captured run = launch::run_captured(plan);
    const size_t at = run.out.find("SigIgn:");
    // The mask is hexadecimal. Without a SigIgn line all bits are set, which fails the check that
    // SIGPIPE is not ignored.
    return at == std::string::npos ? ~0ul : std::stoul(run.out.substr(at + 7), nullptr, 16);
}

TEST(Launcher, TheProgramGetsTheDefaultActionOfTheSignalsGiven) {
    struct sigaction ignore {
    }, old{};
    // An ignored signal stays ignored across exec, while a handler would be reset, so only SIG_IGN
    // can show what the program inherits.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    sigaction(SIGHUP, &ignore, nullptr);
    launch::Plan plan;
    plan.argv = {"cat", "/proc/self/status"};
    // Signal n is bit n - 1 of the mask: SIGPIPE, 13, is 0x1000 and SIGHUP, 1, is 0x1.
    const unsigned long bit_pipe = 1ul << (SIGPIPE - 1), bit_hup = 1ul << (SIGHUP - 1);
    const unsigned long by_default = ignored_signals(plan);
    // With an empty list SIGPIPE stays ignored in the program too.
    plan.default_signals = {};
    const unsigned long inherited = ignored_signals(plan);
    sigaction(SIGPIPE, &old, nullptr);
    signal(SIGHUP, SIG_DFL);
    EXPECT_EQ(by_default & bit_pipe, 0u) << "SIGPIPE still ignored";
    EXPECT_NE(by_default & bit_hup, 0u) << "SIGHUP, ignored here (nohup), must stay so";
    EXPECT_NE(inherited & bit_pipe, 0u);
}

// The preload library goes first (umockdev must see the program's calls
// before any other preloaded library does); what LD_PRELOAD and ASAN_OPTIONS
// held is kept.
TEST(Launcher, AProgramEnvironmentPreloadsTheLibraryFirst) {
    // Gathers every match, so a variable listed twice fails the comparison with a single value.
    const auto value_of = [](const std::vector<std::string> &env, const std::string &name) {
        std::vector<std::string> values;
        for (const std::string &e : env)
            if (e.rfind(name + "=", 0) == 0) values.push_back(e.substr(name.size() + 1));
        return values;
    };
    const char *saved_preload = getenv("LD_PRELOAD"), *saved_asan = getenv("ASAN_OPTIONS");
    // Copied, because the pointers from getenv may not outlast the setenv and unsetenv calls
    // below.
    const std::string preload = saved_preload ? saved_preload : "",
                      asan = saved_asan ? saved_asan : "";
    unsetenv("LD_PRELOAD");
    unsetenv("ASAN_OPTIONS");
    std::vector<std::string> env = launch::program_environment("libfirst.so");
    EXPECT_EQ(value_of(env, "LD_PRELOAD"), std::vector<std::string>{"libfirst.so"});
    EXPECT_EQ(value_of(env, "ASAN_OPTIONS"), std::vector<std::string>{"verify_asan_link_order=0"});
    setenv("LD_PRELOAD", "libother.so", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
    env = launch::program_environment("libfirst.so");
    EXPECT_EQ(value_of(env, "LD_PRELOAD"), std::vector<std::string>{"libfirst.so:libother.so"});
    EXPECT_EQ(value_of(env, "ASAN_OPTIONS"),
              std::vector<std::string>{"detect_leaks=1:verify_asan_link_order=0"});
    for (const auto &[name, value] : {std::pair{"LD_PRELOAD", preload}, {"ASAN_OPTIONS", asan}})
        if (value.empty())
            unsetenv(name);
        else
            setenv(name, value.c_str(), 1);
}

}  // namespace
