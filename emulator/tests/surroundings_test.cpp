// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// zentak_emu in unkind surroundings: stopped by a signal, a state file that
// is no state file, is in use or cannot be written whole, a report that
// cannot be written. The outcome of the run is never lost in silence, and
// the program's own status is never hidden.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "emulator/launcher.h"
#include "tests/support/cases.h"
#include "tests/support/process.h"
#include "tests/support/test_file.h"

namespace {

namespace fs = std::filesystem;

RunResult run(const std::vector<std::string> &argv) {
    return run_program(argv[0], {argv.begin() + 1, argv.end()});
}

std::vector<std::string> emu(std::vector<std::string> options, const std::string &script) {
    std::vector<std::string> argv{EMU};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"--", "/bin/sh", "-c", script});
    return argv;
}

const std::string lcd = std::string(LCD) + " 0x3c 1 1 Hi >/dev/null";

bool wait_for(const std::string &path) {
    for (int tries = 0; tries < 1000 && !fs::exists(path); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(path);
}

struct SignalCase : NamedCase {
    int number;
};

class StoppedBy : public testing::TestWithParam<SignalCase> {};

// zentak_emu is stopped while its program runs: the signal goes to the
// program, and zentak_emu reports, saves and cleans up after it.
TEST_P(StoppedBy, ASignalToTheEmulatorEndsTheProgramAndTheRunIsRecorded) {
    const int number = GetParam().number;
    const std::string folder = test_folder();
    const std::string state = folder + "/state", report = folder + "/report";
    launch::Plan plan;
    plan.argv = emu({"--state", state, "--report", report}, "echo \"$UMOCKDEV_DIR\" >" + folder +
                                                                "/sandbox; " + lcd + "; touch " +
                                                                folder + "/ready; exec sleep 30");
    plan.env = launch::environment();
    plan.out = plan.err = launch::Stream::null;
    launch::Child child(plan);
    ASSERT_TRUE(child.ok()) << child.error();
    ASSERT_TRUE(wait_for(folder + "/ready"));
    kill(child.pid(), number);  // zentak_emu alone, as kill(1) would
    std::optional<int> status;
    for (int tries = 0; tries < 500 && !(status = child.ended()); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!status) child.signal(SIGKILL);
    EXPECT_EQ(status.value_or(child.wait()), 128 + number);
    EXPECT_NE(read_file(report).find("|Hi              |"), std::string::npos) << read_file(report);
    EXPECT_NE(read_file(state).find("ddram0 4869"), std::string::npos) << "state not saved";
    std::string sandbox = read_file(folder + "/sandbox");
    ASSERT_FALSE(sandbox.empty());
    sandbox.pop_back();
    EXPECT_FALSE(fs::exists(sandbox)) << "temporary folder left behind: " << sandbox;
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedBy,
                         testing::Values(SignalCase{"Interrupt", SIGINT},
                                         SignalCase{"Terminate", SIGTERM},
                                         SignalCase{"Hangup", SIGHUP}),
                         ByName());

// The program's first child of zentak_emu (pid), once it waits in the
// kernel where the wait is named wchan; 0 if it does not within 5 s.
pid_t child_waiting_in(pid_t pid, const std::string &wchan) {
    const std::string children =
        "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    for (int tries = 0; tries < 500; ++tries) {
        std::istringstream listed(read_file(children));
        pid_t child = 0;
        if (listed >> child && read_file("/proc/" + std::to_string(child) + "/wchan") == wchan)
            return child;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// A program that waits to open a FIFO, as a user's pipeline may: Ctrl-C
// (SIGINT to zentak_emu) still ends it, by either name of the FIFO.
TEST(Surroundings, AProgramWaitingToOpenAFifoIsStoppedByInterrupt) {
    const std::string folder = test_folder();
    ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0600), 0);
    for (const std::string &script :
         {"exec cat " + folder + "/fifo", "cd " + folder + " && exec cat fifo"}) {
        launch::Plan plan;
        plan.argv = emu({}, script);
        plan.env = launch::environment();
        plan.out = plan.err = launch::Stream::null;
        launch::Child child(plan);
        ASSERT_TRUE(child.ok()) << child.error();
        const pid_t cat = child_waiting_in(child.pid(), "wait_for_partner");
        ASSERT_NE(cat, 0) << script;
        kill(child.pid(), SIGINT);
        std::optional<int> status;
        for (int tries = 0; tries < 500 && !(status = child.ended()); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!status) kill(cat, SIGKILL);
        EXPECT_EQ(status.value_or(child.wait()), 128 + SIGINT) << script;
    }
}

TEST(Surroundings, StoppedByTimeoutTheRunIsRecorded) {
    const std::string folder = test_folder();
    const std::string state = folder + "/state", report = folder + "/report";
    std::vector<std::string> argv{"timeout", "1"};
    for (const std::string &a :
         emu({"--state", state, "--report", report}, lcd + "; exec sleep 30"))
        argv.push_back(a);
    const RunResult r = run(argv);
    EXPECT_EQ(r.status, 124) << r.err;  // timeout's own "timed out"
    EXPECT_NE(read_file(report).find("|Hi              |"), std::string::npos) << r.err;
    EXPECT_NE(read_file(state).find("ddram0 4869"), std::string::npos) << "state not saved";
}

struct BadStateCase : NamedCase {
    // Makes the state file in the test's folder; returns its path.
    std::function<std::string(const std::string &folder)> make;
    std::string message;  // with FILE for the path
};

class BadStateFile : public testing::TestWithParam<BadStateCase> {};

TEST_P(BadStateFile, StopsTheRunBeforeTheProgram) {
    const BadStateCase &c = GetParam();
    const std::string path = c.make(test_folder());
    std::string message = c.message;
    message.replace(message.find("FILE"), 4, path);
    std::error_code no_file;
    const bool regular = fs::is_regular_file(path, no_file);
    const std::string before = regular ? read_file(path) : "";
    const RunResult r = run(emu({"--state", path}, "echo ran"));
    EXPECT_EQ(r.status, 125);
    EXPECT_EQ(r.out, "") << "the program ran";
    EXPECT_NE(r.err.find("zentak_emu: " + message), std::string::npos) << r.err;
    if (regular) {
        EXPECT_TRUE(read_file(path) == before) << "the state file changed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadStateFile,
    testing::Values(
        BadStateCase{"EndlessDevice", [](const std::string &) { return std::string("/dev/zero"); },
                     "the state file FILE is not a regular file"},
        BadStateCase{"Fifo",
                     [](const std::string &folder) {
                         mkfifo((folder + "/fifo").c_str(), 0600);
                         return folder + "/fifo";
                     },
                     "the state file FILE is not a regular file"},
        BadStateCase{"Folder", [](const std::string &folder) { return folder; },
                     "the state file FILE is not a regular file"},
        // Cannot be opened for another reason than its absence: not a fresh module.
        BadStateCase{"SymbolicLinkLoop",
                     [](const std::string &folder) {
                         fs::create_symlink("loop", folder + "/loop");
                         return folder + "/loop";
                     },
                     "cannot read the state file FILE: Too many levels of symbolic links"},
        // A good state file with a later version's lines, far past any state file's size.
        BadStateCase{"TooLarge",
                     [](const std::string &folder) {
                         std::string path = folder + "/big";
                         EXPECT_EQ(run(emu({"--state", path}, "true")).status, 0);
                         std::ofstream big(path, std::ios::app);
                         for (int i = 0; i < 5000; ++i) big << "later-version-line 0123456789\n";
                         return path;
                     },
                     "the state file FILE is larger than a state file can be"},
        BadStateCase{"AnotherProgramsFile",
                     [](const std::string &folder) {
                         std::ofstream(folder + "/other") << "[Desktop Entry]\n";
                         return folder + "/other";
                     },
                     "the state file FILE is not one that zentak_emu wrote"}),
    ByName());

TEST(Surroundings, ASecondEmulatorOnTheSameStateFileIsRefused) {
    const std::string folder = test_folder();
    const std::string state = folder + "/state";
    // The refused run leaves the first one's lock in place; the first
    // removes it as it ends, leaving the state file alone in its folder.
    const RunResult r =
        run(emu({"--state", state, "--report", "/dev/null"},
                std::string(EMU) + " --state " + state + " -- " + lcd +
                    "; echo inner $?; test -f " + state + ".lock && echo held; " + lcd));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "inner 125\nheld\n");
    for (const auto &entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string(), "state") << "left behind: " << entry.path();
    EXPECT_NE(r.err.find("zentak_emu: the state file " + state +
                         " is in use by another zentak_emu; run one at a time on it\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(read_file(state).find("ddram0 4869"), std::string::npos);
}

TEST(Surroundings, AStateFileThatCannotBeWrittenWholeKeepsTheOldState) {
    const std::string folder = test_folder();
    const std::string state = folder + "/state";
    const RunResult first = run(emu({"--state", state, "--report", "/dev/null"}, lcd));
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string good = read_file(state);
    // A disk that fills after 512 bytes, less than a state file.
    const RunResult full =
        run({"/bin/sh", "-c",
             "ulimit -f 1; trap '' XFSZ; exec " + std::string(EMU) + " --state " + state +
                 " --report /dev/null -- " + LCD + " 0x3c 2 1 Second"});
    EXPECT_EQ(full.status, 125);
    EXPECT_NE(full.err.find("zentak_emu: cannot write the state file " + state +
                            ": File too large; it keeps the state it had\n"),
              std::string::npos)
        << full.err;
    EXPECT_EQ(read_file(state), good);
    for (const auto &entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string(), "state") << "left behind: " << entry.path();
}

struct ReportCase : NamedCase {
    std::string report, script;  // report: FOLDER for the test's folder
    int status;
    std::string out, message;
};

class UnwritableReport : public testing::TestWithParam<ReportCase> {};

TEST_P(UnwritableReport, IsSaidAndTheProgramsStatusKept) {
    const ReportCase &c = GetParam();
    std::string report = c.report, message = c.message;
    const std::string folder = test_folder();
    for (std::string *text : {&report, &message})
        if (const size_t at = text->find("FOLDER"); at != std::string::npos)
            text->replace(at, 6, folder);
    const RunResult r = run(emu({"--report", report}, c.script));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, message);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, UnwritableReport,
    testing::Values(
        // Opened before the program starts: it does not run.
        ReportCase{"MissingFolder", "FOLDER/no/such/folder/report", "echo ran", 125, "",
                   "zentak_emu: cannot open the report file FOLDER/no/such/folder/report: No such "
                   "file or directory\n"},
        ReportCase{"FullDiskAfterAGoodRun", "/dev/full", "echo ran", 125, "ran\n",
                   "zentak_emu: cannot write the report to /dev/full: No space left on device\n"},
        ReportCase{"FullDiskAfterAFailedRun", "/dev/full", "echo ran; exit 3", 3, "ran\n",
                   "zentak_emu: cannot write the report to /dev/full: No space left on device (the "
                   "program's exit status was 3)\n"}),
    ByName());

TEST(Surroundings, TheProgramGetsTheDefaultSigpipe) {
    // yes dies of SIGPIPE once head has gone, as it does outside the emulator.
    const RunResult r = run(emu({"--report", "/dev/null"},
                                "bash -c 'yes | head -n 1 >/dev/null; echo \"${PIPESTATUS[0]}\"'"));
    EXPECT_EQ(r.out, "141\n") << r.err;
    EXPECT_EQ(r.err, "");
}

// A program may leave a child that is still at the bus when it ends; the
// emulator reports and goes while that child's calls arrive, and must not
// fall over one of them (it did, in most runs of this loop).
TEST(Surroundings, AChildStillAtTheBusWhenTheProgramEndsLeavesTheEmulatorWhole) {
    const std::string loop = "(i=0; while [ $i -lt 300 ]; do " + std::string(LCD) +
                             " 0x3c 1 1 Hi; i=$((i+1)); done) >/dev/null 2>&1 & ";
    for (int run_number = 0; run_number < 5; ++run_number) {
        std::string script;
        for (int writer = 0; writer < 3; ++writer) script += loop;
        script += "sleep 0.3; exit 7";
        const RunResult r = run(emu({"--report", "/dev/null"}, script));
        ASSERT_EQ(r.status, 7) << "run " << run_number << ": " << r.err;
    }
}

}  // namespace
