// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// One poll on the recording bus: the count first, then exactly that many
// codes, nothing more; a failure anywhere ends the poll and is reported.
#include <gtest/gtest.h>

#include <cerrno>

#include "daemon/module_poll.h"
#include "tests/support/cases.h"
#include "tests/support/recorder.h"
#include "zentak/zentak.h"

namespace {

using rec::FAIL;

constexpr int kHandle = 900;

// A hold needs a connection of the library: the recorder's, joined once.
void join_recorder() {
    rec::Script script;
    script.setup_result = kHandle;
    rec::reset(script);
    ASSERT_EQ(zentak_join(0x3c), kHandle);
}

struct PollCase : NamedCase {
    std::vector<int> reads;
    std::set<long> fail_at;  // transactions that fail, from 0
    std::vector<std::string> bus;
    std::vector<uint8_t> codes;
    int error;
};

class ModulePoll : public testing::TestWithParam<PollCase> {};

TEST_P(ModulePoll, AsksTheCountAndTakesThatManyCodes) {
    const PollCase &c = GetParam();
    join_recorder();
    rec::Script script;
    script.reads = c.reads;
    script.fail_at = c.fail_at;
    script.fail_errno = ENXIO;
    rec::reset(script);
    const zentak::daemon::PollResult result = zentak::daemon::poll_module(kHandle);
    EXPECT_EQ(rec::log(), c.bus);
    EXPECT_EQ(result.codes, c.codes);
    EXPECT_EQ(result.error, c.error);
    // The module is released after every poll, whichever way it ended: a
    // release now finds nothing held.
    errno = 0;
    EXPECT_EQ(zentak_release(kHandle), -1);
    EXPECT_EQ(errno, EPERM);
}

INSTANTIATE_TEST_SUITE_P(
    Keyd, ModulePoll,
    testing::Values(
        PollCase{"EmptyBufferIsTwoTransactions", {0}, {}, {"write 0x02", "read 0x00"}, {}, 0},
        PollCase{"ThreeCodes",
                 {3, 5, 255, 7},
                 {},
                 {"write 0x02", "read 0x03", "write 0x03", "read 0x05", "write 0x03", "read 0xff",
                  "write 0x03", "read 0x07"},
                 {5, 255, 7},
                 0},
        PollCase{"AsManyAsTheModuleSaysAndNoMore",
                 {1, 9, 4},  // a fourth code came meanwhile: the next poll takes it
                 {},
                 {"write 0x02", "read 0x01", "write 0x03", "read 0x09"},
                 {9},
                 0},
        PollCase{"ZeroEndsThePollEarly",
                 {4, 2, 0, 8},
                 {},
                 {"write 0x02", "read 0x04", "write 0x03", "read 0x02", "write 0x03", "read 0x00"},
                 {2},
                 0},
        PollCase{"FailedCountIsNoCount",  // it reads as 255
                 {FAIL},
                 {},
                 {"write 0x02", "read fail"},
                 {},
                 ENXIO},
        PollCase{"UnansweredCountCommand", {}, {0}, {"write 0x02 fail", "read 0x00"}, {}, ENXIO},
        PollCase{"FailedCodeIsNoCodeAndEndsThePoll",  // 255 from a failed read is dropped
                 {3, 6, FAIL, 7},
                 {},
                 {"write 0x02", "read 0x03", "write 0x03", "read 0x06", "write 0x03", "read fail"},
                 {6},
                 ENXIO}),
    ByName());

TEST(ModulePoll, AFailureOfAnEarlierPollDoesNotCarryOver) {
    join_recorder();
    rec::Script failing;
    failing.reads = {FAIL};
    rec::reset(failing);
    EXPECT_NE(zentak::daemon::poll_module(kHandle).error, 0);
    rec::Script answering;
    answering.reads = {1, 4};
    rec::reset(answering);
    const zentak::daemon::PollResult result = zentak::daemon::poll_module(kHandle);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.codes, std::vector<uint8_t>{4});
}

}  // namespace
