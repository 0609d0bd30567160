// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// zentak_emu's state file where another user could meddle: a link put in
// its place while the program runs, a link planted at its lock file, a
// folder where others may swap files. No file but the state file is ever
// written, and a refusal says why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/cases.h"
#include "tests/support/process.h"
#include "tests/support/test_file.h"

namespace {

namespace fs = std::filesystem;

const std::string write_hi = std::string(LCD) + " 0x3c 1 1 Hi >/dev/null";

RunResult emu_with_state(const std::string &state, const std::string &script) {
    return run_program(EMU,
                       {"--state", state, "--report", "/dev/null", "--", "/bin/sh", "-c", script});
}

// A file only its owner may read, as a root-only file would be.
std::string victim(const std::string &folder) {
    std::string path = folder + "/victim";
    std::ofstream(path) << "secret\n";
    chmod(path.c_str(), 0600);
    return path;
}

TEST(HostileState, ALinkPutInPlaceWhileTheProgramRunsIsNotFollowed) {
    const std::string folder = test_folder();
    const std::string target = victim(folder);
    const std::string state = folder + "/state";
    ASSERT_EQ(emu_with_state(state, write_hi).status, 0);  // a state file of its own
    const RunResult r =
        emu_with_state(state, write_hi + " && rm " + state + " && ln -s " + target + " " + state);
    EXPECT_EQ(r.status, 125) << r.err;
    EXPECT_NE(r.err.find("it was replaced while the program ran"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(target), "secret\n");
    EXPECT_TRUE(fs::is_symlink(state));
}

TEST(HostileState, ALinkAtTheLockFileIsNotFollowed) {
    const std::string folder = test_folder();
    const std::string state = folder + "/state";
    const std::string elsewhere = folder + "/elsewhere";
    fs::create_symlink(elsewhere, state + ".lock");
    const RunResult r = emu_with_state(state, "echo ran");
    EXPECT_EQ(r.status, 125);
    EXPECT_EQ(r.out, "") << "the program ran";
    EXPECT_NE(r.err.find("cannot make the lock file"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(elsewhere)) << "a file was made through the link";
}

struct FolderCase : NamedCase {
    mode_t mode;
    bool other_owner;  // owned by nobody (needs root to arrange)
    const char *why;   // "" when the folder is fine
};

class StateFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(StateFolder, WhereOthersMaySwapFilesIsRefused) {
    const FolderCase &c = GetParam();
    const std::string folder = test_folder() + "/shared";
    fs::create_directory(folder);
    if (c.other_owner && chown(folder.c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
    const RunResult r = emu_with_state(folder + "/state", "echo ran");
    if (*c.why == '\0') {
        EXPECT_EQ(r.status, 0) << r.err;
    } else {
        EXPECT_EQ(r.status, 125);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(std::string("where ") + c.why + "; keep it in a folder of your own"),
                  std::string::npos)
            << r.err;
    }
    chmod(folder.c_str(), 0700);
}

INSTANTIATE_TEST_SUITE_P(Folders, StateFolder,
                         testing::Values(FolderCase{"OwnStickyShared", 01777, false, ""},
                                         FolderCase{"AnyoneMayReplace", 0777, false,
                                                    "anyone may replace files in it"},
                                         FolderCase{"AnotherUsersSticky", 01777, true,
                                                    "anyone may write it and another user owns it"},
                                         FolderCase{"AnotherUsersPrivate", 0755, true, ""}),
                         ByName());

}  // namespace
