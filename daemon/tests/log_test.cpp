// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Log lines: the level's word always, the journal's priority only when
// standard error is the very stream that JOURNAL_STREAM names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "daemon/log.h"
#include "tests/support/cases.h"

namespace {

using zentak::daemon::Level;

struct LevelCase : NamedCase {
    Level level;
    std::string plain, journal;
};

class Levels : public testing::TestWithParam<LevelCase> {};

TEST_P(Levels, HaveTheirWordAndTheirJournalPriority) {
    const LevelCase &c = GetParam();
    EXPECT_EQ(zentak::daemon::log_line(c.level, "no bus", false), c.plain);
    EXPECT_EQ(zentak::daemon::log_line(c.level, "no bus", true), c.journal);
}

INSTANTIATE_TEST_SUITE_P(
    Log, Levels,
    testing::Values(LevelCase{"Error", Level::error, "Error: no bus", "<3>Error: no bus"},
                    LevelCase{"Warning", Level::warning, "Warning: no bus", "<4>Warning: no bus"},
                    LevelCase{"Notice", Level::notice, "Notice: no bus", "<5>Notice: no bus"},
                    LevelCase{"Info", Level::info, "Info: no bus", "<6>Info: no bus"}),
    ByName());

class JournalStream : public testing::Test {
  protected:
    void SetUp() override {
        stream_ = std::tmpfile();
        ASSERT_NE(stream_, nullptr);
        struct stat st {};
        ASSERT_EQ(fstat(fileno(stream_), &st), 0);
        device_ = static_cast<unsigned long long>(st.st_dev);
        inode_ = static_cast<unsigned long long>(st.st_ino);
    }
    void TearDown() override {
        unsetenv("JOURNAL_STREAM");
        if (stream_) std::fclose(stream_);
    }
    std::FILE *stream_ = nullptr;
    unsigned long long device_ = 0, inode_ = 0;
};

TEST_F(JournalStream, IsTheJournalOnlyWhenDeviceAndInodeMatch) {
    unsetenv("JOURNAL_STREAM");
    EXPECT_FALSE(zentak::daemon::is_journal(stream_));
    const std::string own = std::to_string(device_) + ":" + std::to_string(inode_);
    setenv("JOURNAL_STREAM", own.c_str(), 1);
    EXPECT_TRUE(zentak::daemon::is_journal(stream_));
    // A program started by a service but writing elsewhere inherits the variable.
    const std::string other = std::to_string(device_) + ":" + std::to_string(inode_ + 1);
    setenv("JOURNAL_STREAM", other.c_str(), 1);
    EXPECT_FALSE(zentak::daemon::is_journal(stream_));
    setenv("JOURNAL_STREAM", "journal", 1);
    EXPECT_FALSE(zentak::daemon::is_journal(stream_));
}

TEST_F(JournalStream, LogWritesOneLineWithThePriorityInFront) {
    const std::string own = std::to_string(device_) + ":" + std::to_string(inode_);
    setenv("JOURNAL_STREAM", own.c_str(), 1);
    zentak::daemon::Log log(stream_);
    log.write(Level::warning, "no answer");
    std::rewind(stream_);
    char text[64] = {};
    ASSERT_NE(std::fgets(text, sizeof text, stream_), nullptr);
    EXPECT_STREQ(text, "<4>Warning: no answer\n");
}

}  // namespace
