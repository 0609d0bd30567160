// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The broker link's back-off: the daemon layer's doubling rule, from 1 s
// after the first failure, at most 60 s however long the broker stays away.
#include <gtest/gtest.h>

#include <chrono>

#include "mqtt/broker_link.h"
#include "tests/support/cases.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct BackOffCase : NamedCase {
    unsigned failures;
    milliseconds delay;
};

class BrokerRetry : public testing::TestWithParam<BackOffCase> {};

TEST_P(BrokerRetry, DoublesFromOneSecondUpToAMinute) {
    const BackOffCase &c = GetParam();
    EXPECT_EQ(mqtt::broker_retry_delay(c.failures), c.delay);
}

INSTANTIATE_TEST_SUITE_P(Failures, BrokerRetry,
                         testing::Values(BackOffCase{"NoneYet", 0, seconds(1)},
                                         BackOffCase{"First", 1, seconds(1)},
                                         BackOffCase{"Second", 2, seconds(2)},
                                         BackOffCase{"Sixth", 6, seconds(32)},
                                         BackOffCase{"SeventhReachesTheCeiling", 7, seconds(60)},
                                         BackOffCase{"CountNearItsEnd", 4294967295U, seconds(60)}),
                         ByName());

}  // namespace
