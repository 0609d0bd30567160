// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The library's keypad sleep must leave the standard sleep alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/recorder.h"
#include "zentak/zentak.h"

TEST(StandardSleep, StillPausesAndSendsNothing) {
    rec::reset({});
    const auto start = std::chrono::steady_clock::now();
    sleep(1);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::seconds(1));
    EXPECT_TRUE(rec::log().empty());
}
