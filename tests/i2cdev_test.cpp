// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The default provider without a bus: failures as -1 and errno, and pauses
// that are never shorter than asked.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

#include "bus/wiringpi.h"
#include "tests/support/emulation.h"

namespace {

// Calls the bus provider's functions directly: setup where no bus device exists, transactions on
// handle -1, and pauses timed against a monotonic clock.
TEST(I2cdevProvider, MissingBusDeviceIsMinusOneWithErrno) {
    errno = 0;
    EXPECT_EQ(wiringPiI2CSetup(0x3c), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(I2cdevProvider, TransactionsOnABadHandleFailWithErrno) {
    SKIP_WITHOUT_I2C_IOCTLS();
    // A call that succeeds need not clear errno, so it is zeroed before each one; otherwise an
    // EBADF left by the read would satisfy the checks after the writes.
    errno = 0;
    EXPECT_EQ(wiringPiI2CRead(-1), -1);
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_EQ(wiringPiI2CWrite(-1, 0xA0), -1);
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_EQ(wiringPiI2CWriteReg8(-1, 31, 1), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(I2cdevProvider, PausesAreNeverShorterThanAsked) {
    using std::chrono::microseconds;
    using std::chrono::milliseconds;
    using clock = std::chrono::steady_clock;
    for (unsigned us : {1u, 30u, 250u, 1000u}) {
        for (int i = 0; i < 20; ++i) {
            const auto start = clock::now();
            delayMicroseconds(us);
            // Only the lower bound is checked, since the scheduler may stretch a pause by any
            // amount.
            EXPECT_GE(clock::now() - start, microseconds(us)) << us << " us";
        }
    }
    for (unsigned ms : {1u, 5u, 30u}) {
        const auto start = clock::now();
        delay(ms);
        EXPECT_GE(clock::now() - start, milliseconds(ms)) << ms << " ms";
    }
}

}  // namespace
