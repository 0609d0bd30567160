// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Threads sharing one connection on the recorder: every operation's
// transactions stay together, and a hold keeps the others out.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/emulation.h"
#include "tests/support/recorder.h"
#include "zentak/zentak.h"

namespace {

constexpr int kHandle = 900;

int join_recorder() {
    rec::Script script;
    script.setup_result = kHandle;
    rec::reset(script);
    return zentak_join(0x3c);
}

// Two threads write the settings memory at once; each write's three
// transactions must lie together in the log, never split by the other's.
TEST(Sharing, OperationsOfTwoThreadsDoNotInterleave) {
    SKIP_WITHOUT_THREADS();
    const int handle = join_recorder();
    ASSERT_EQ(handle, kHandle);
    constexpr int rounds = 2000;
    auto writer = [handle](uint8_t address) {
        for (int i = 0; i < rounds; ++i) EEWrite(handle, address, address);
    };
    std::thread first(writer, 0x41);
    std::thread second(writer, 0x42);
    first.join();
    second.join();

    const std::vector<std::string> &log = rec::log();
    ASSERT_EQ(log.size(), 1u + 2 * rounds * 3);
    int split = 0;
    for (size_t i = 1; i + 2 < log.size(); i += 3) {
        const bool whole = log[i] == "write 0x91" && log[i + 1] == log[i + 2] &&
                           (log[i + 1] == "write 0x41" || log[i + 1] == "write 0x42");
        if (!whole) ++split;
    }
    EXPECT_EQ(split, 0);
    zentak_close(handle);
}

TEST(Sharing, HoldKeepsOtherThreadsOutUntilReleased) {
    SKIP_WITHOUT_THREADS();
    const int handle = join_recorder();
    ASSERT_EQ(zentak_hold(handle), 0);
    lcd_write(handle, 'a');
    std::thread other([handle] { lcd_write(handle, 'b'); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    lcd_write(handle, 'c');
    EXPECT_EQ(rec::log(),
              (std::vector<std::string>{"setup 0x3c", "write 0x20 0x61", "write 0x20 0x63"}));
    ASSERT_EQ(zentak_release(handle), 0);
    other.join();
    EXPECT_EQ(rec::log().back(), "write 0x20 0x62");
    zentak_close(handle);
}

TEST(Sharing, OnlyTheHolderReleases) {
    SKIP_WITHOUT_THREADS();
    const int handle = join_recorder();
    ASSERT_EQ(zentak_hold(handle), 0);
    int other_result = 0;
    int other_errno = 0;
    std::thread other([&] {
        errno = 0;
        other_result = zentak_release(handle);
        other_errno = errno;
    });
    other.join();
    EXPECT_EQ(other_result, -1);
    EXPECT_EQ(other_errno, EPERM);
    EXPECT_EQ(zentak_release(handle), 0);
    zentak_close(handle);
}

}  // namespace
