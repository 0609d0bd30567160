// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Table-driven checks of what one library call puts on the bus.
#ifndef ZENTAK_TESTS_BUS_CASE_H
#define ZENTAK_TESTS_BUS_CASE_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/cases.h"
#include "tests/support/recorder.h"

constexpr int kHandle = 3;

struct BusCase : NamedCase {
    std::function<int()> call;  // returns the operation's result (0 for none)
    std::vector<int> reads;
    std::vector<std::string> expected_log;
    int expected_result = 0;
};

// The call of a case: CALL for an operation that returns nothing, RESULT for
// one whose result the case checks.
#define CALL(...)    \
    [] {             \
        __VA_ARGS__; \
        return 0;    \
    }
#define RESULT(...) [] { return int{__VA_ARGS__}; }

// Runs the case on a fresh recorder and checks its log and its result.
inline void check_bus_case(const BusCase &c) {
    rec::Script script;
    script.reads = c.reads;
    rec::reset(script);
    const int result = c.call();
    EXPECT_EQ(rec::log(), c.expected_log);
    EXPECT_EQ(result, c.expected_result);
}

#endif
