// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The counts of display and settings writes: which operations move which
// count, once a hold, with nothing more on the bus; a record that another
// user cut short or overwrote gives counts that match no earlier picture.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "tests/support/cases.h"
#include "tests/support/recorder.h"
#include "zentak/zentak.h"

namespace {

// A character device of the test's own, as a bus device is: the far end of
// a pseudo-terminal, so that the library keeps a record for it.
int open_device() {
    static const std::string path = [] {
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::abort();
        return std::string(ptsname(master));
    }();
    return open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

std::string record_path(int fd) {
    struct stat device {};
    fstat(fd, &device);
    char path[128];
    std::snprintf(path, sizeof path, "/run/lock/zentak.%llx.%llu",
                  static_cast<unsigned long long>(device.st_dev),
                  static_cast<unsigned long long>(device.st_ino));
    return path;
}

struct Counts {
    uint32_t display = 0, settings = 0;
};

struct CountCase : NamedCase {
    std::function<void(int)> call;
    uint32_t display, settings;  // by how much each count moves
};

class WriteCounts : public testing::TestWithParam<CountCase> {};

TEST_P(WriteCounts, MoveOnceAHoldForTheirKindOfWrite) {
    const CountCase &c = GetParam();
    rec::Script script;
    script.setup_result = open_device();
    rec::reset(script);
    const int handle = zentak_join(0x3c);
    ASSERT_GE(handle, 0);
    Counts before, after;
    if (zentak_write_counts(handle, &before.display, &before.settings) != 0)
        GTEST_SKIP() << "no record under /run/lock for this user";
    rec::Script replies;
    replies.reads = {1, 0, 1, 0, 1, 0};
    rec::reset(replies);
    c.call(handle);
    // A copy: the log is compared with it after the counts are read.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
    const std::vector<std::string> sent = rec::log();
    ASSERT_EQ(zentak_write_counts(handle, &after.display, &after.settings), 0);
    EXPECT_EQ(after.display - before.display, c.display);
    EXPECT_EQ(after.settings - before.settings, c.settings);
    // Reading the counts costs nothing on the bus.
    EXPECT_EQ(rec::log(), sent);
    zentak_close(handle);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, WriteCounts,
    testing::Values(
        CountCase{"ACharacter", [](int h) { lcd_write(h, 'a'); }, 1, 0},
        CountCase{"AWholeTextIsOneHold", [](int h) { lcd_string(h, 1, 1, "hello"); }, 1, 0},
        CountCase{"TwoTextsAreTwoHolds",
                  [](int h) { lcd_string(h, 1, 1, "a"), lcd_string(h, 2, 1, "b"); }, 2, 0},
        CountCase{"AHoldAroundSeveralWrites",
                  [](int h) {
                      zentak_hold(h);
                      lcd_clear(h), lcd_bl(h, 9), lcd_contrast(h, 3), EEWrite(h, 22, 4);
                      zentak_release(h);
                  },
                  1, 1},
        CountCase{"ACustomCharacter",
                  [](int h) {
                      const uint8_t dots[8] = {};
                      lcd_createChar(h, 1, dots);
                  },
                  1, 0},
        CountCase{"ASixteenBitSetting", [](int h) { trigger(h, 300); }, 0, 1},
        CountCase{"FactorySettings", [](int h) { EEreset(h); }, 0, 1},
        CountCase{"ReadsMoveNothing",
                  [](int h) {
                      char version[8];
                      Version(h, version), EEread(h, 22), scan(h);
                  },
                  0, 0}),
    ByName());

TEST(WriteCounts, ARecordCutShortOrOverwrittenMatchesNoEarlierCount) {
    rec::Script script;
    script.setup_result = open_device();
    const std::string path = record_path(script.setup_result);
    rec::reset(script);
    const int handle = zentak_join(0x3c);
    ASSERT_GE(handle, 0);
    Counts first;
    if (zentak_write_counts(handle, &first.display, &first.settings) != 0)
        GTEST_SKIP() << "no record under /run/lock for this user";
    const std::vector<std::function<void()>> spoils = {
        [&] { ASSERT_EQ(truncate(path.c_str(), 0), 0); },
        [&] {
            const int fd = open(path.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            const std::string noise(4096, '\x5a');
            ASSERT_EQ(write(fd, noise.data(), noise.size()), 4096);
            close(fd);
        }};
    for (const std::function<void()> &spoil : spoils) {
        spoil();
        Counts now;
        lcd_write(handle, 'x');  // never a crash: the record starts afresh
        ASSERT_EQ(zentak_write_counts(handle, &now.display, &now.settings), 0);
        EXPECT_NE(now.display, first.display + 1);
        first = now;
    }
    zentak_close(handle);
    uint32_t ignored = 0;
    EXPECT_EQ(zentak_write_counts(handle, &ignored, nullptr), -1);
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
