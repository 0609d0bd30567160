// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Keypad sensing and the key buffer on the bus.
#include <array>

#include "tests/support/bus_case.h"
#include "zentak/zentak.h"

namespace {

using rec::FAIL;

// Runs keypad calls against a scripted bus and compares the recorded transactions and the results
// with the expected ones. Single commands come from a table of cases. The block reads share one
// test body, which loads sixteen replies, makes the call and then checks eight 16-bit elements and
// the log. The script has to be loaded before each call, because the replies and the log belong to
// that one run.
class KeypadCommand : public testing::TestWithParam<BusCase> {};

TEST_P(KeypadCommand, MakesExactlyTheseTransactions) { check_bus_case(GetParam()); }

// Each case gives its name, the call, the scripted replies, the expected log and, for calls that
// return something, the result. An argument of 300 goes out as its low eight bits: 300 - 256 = 44,
// or 0x2c. A failed read comes back as 255, the same value as a real reply of 0xff, so only the
// log tells them apart.
INSTANTIATE_TEST_SUITE_P(
    Bus, KeypadCommand,
    testing::Values(
        BusCase{"ClrBufPauses250us", CALL(clrBuf(kHandle)), {}, {"write 0x01", "delayus 250"}},
        BusCase{"KeysBuf", RESULT(keysBuf(kHandle)), {4}, {"write 0x02", "read 0x04"}, 4},
        BusCase{"Key", RESULT(key(kHandle)), {200}, {"write 0x03", "read 0xc8"}, 200},
        BusCase{"KeyEmptyBuffer", RESULT(key(kHandle)), {0}, {"write 0x03", "read 0x00"}, 0},
        BusCase{
            "KeyFailedReadIs255", RESULT(key(kHandle)), {FAIL}, {"write 0x03", "read fail"}, 255},
        BusCase{"KeyInSendsLow8BitsThenReads",
                RESULT(keyIn(kHandle, static_cast<uint8_t>(300))),
                {7},
                {"write 0x04 0x2c", "read 0x07"},
                7},
        BusCase{"KeyInFailedRead",
                RESULT(keyIn(kHandle, 1)),
                {FAIL},
                {"write 0x04 0x01", "read fail"},
                255},
        BusCase{"BlSendsSameWriteReadsNothing",
                CALL(bl(kHandle, static_cast<uint8_t>(300))),
                {},
                {"write 0x04 0x2c"}},
        BusCase{"Scan", RESULT(scan(kHandle)), {0x81}, {"write 0x05", "read 0x81"}, 0x81},
        BusCase{"ScanFailedRead", RESULT(scan(kHandle)), {FAIL}, {"write 0x05", "read fail"}, 255},
        BusCase{"KeysBufFailedRead",
                RESULT(keysBuf(kHandle)),
                {FAIL},
                {"write 0x02", "read fail"},
                255},
        BusCase{"EEresetIsOneWriteNoPause", CALL(EEreset(kHandle)), {}, {"write 0x14"}},
        BusCase{"SleepIsOneWriteNoPause", CALL(zentak::sleep(kHandle)), {}, {"write 0x15"}}),
    ByName());

std::vector<std::string> block_log(const std::string &command,
                                   const std::vector<std::string> &reads) {
    // The command is a single write, so a full block makes 17 lines: this one and sixteen reads.
    std::vector<std::string> log{"write " + command};
    log.insert(log.end(), reads.begin(), reads.end());
    return log;
}

struct BlockCase : NamedCase {
    std::vector<int> reads;            // sixteen replies
    std::array<uint16_t, 8> expected;  // the block
};

class ReadingBlock : public testing::TestWithParam<BlockCase> {};

// average, delta and get16 read the same way; only the command byte differs.
TEST_P(ReadingBlock, FillsEightElementsAndNothingBeyond) {
    // The lambdas capture nothing, so they convert to plain function pointers and calls with
    // different parameters fit in one table.
    struct Op {
        void (*fill)(uint16_t *);
        const char *command;
    };
    // The 266 passed to get16 below is cut to eight bits, 266 - 256 = 10, and so sends 0x0a, as
    // average does.
    const Op ops[] = {{[](uint16_t *v) { average(kHandle, v); }, "0x0a"},
                      {[](uint16_t *v) { delta(kHandle, v); }, "0x0b"},
                      {[](uint16_t *v) { get16(kHandle, v, static_cast<uint8_t>(266)); }, "0x0a"},
                      {[](uint16_t *v) { get16(kHandle, v, 0x33); }, "0x33"}};
    for (const Op &op : ops) {
        rec::Script script;
        script.reads = GetParam().reads;
        // Reset for each operation, so that all four get the same sixteen replies and start with
        // an empty log.
        rec::reset(script);
        uint16_t values[10];
        // The last two elements are guards against writing past the block. No case expects 0xABCD,
        // so an element left unwritten among the first eight shows up too.
        for (uint16_t &v : values) v = 0xABCD;
        op.fill(values);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(values[i], GetParam().expected[i]) << "element " << i;
        EXPECT_EQ(values[8], 0xABCD);
        EXPECT_EQ(values[9], 0xABCD);
        // Stops the test here on a wrong length, because the loop below indexes the log up to 16.
        ASSERT_EQ(rec::log().size(), 17u);
        EXPECT_EQ(rec::log()[0], std::string("write ") + op.command);
        for (size_t i = 1; i < 17; ++i) EXPECT_EQ(rec::log()[i].substr(0, 4), "read");
    }
}

// An element is the first reply times 256 plus the second, kept to 16 bits, with a failed read
// counting as -1. So a failure then 7 gives -256 + 7 = 0xFF07, 0x42 then a failure gives 0x4200 -
// 1 = 0x41FF, and 0x1FF then 1 gives 0x1FF01, cut to 0xFF01.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReadingBlock,
    testing::Values(BlockCase{"HighByteFirst",
                              {1, 2, 0xFF, 0xFF, 0, 0, 0x12, 0x34, 0, 1, 1, 0, 0x80, 0x00, 0x27,
                               0x10},
                              {258, 0xFFFF, 0, 0x1234, 1, 256, 0x8000, 10000}},
                    BlockCase{"FailedReadsFollowModularSum",
                              {FAIL, 7, 0x42, FAIL, FAIL, FAIL, 0, FAIL, 5, 6, 0, 0, 0, 0, 0, 0},
                              {0xFF07, 0x41FF, 0xFEFF, 0xFFFF, 0x0506, 0, 0, 0}},
                    BlockCase{"HighBitsOfFirstReadDropped",
                              {0x1FF, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                              {0xFF01, 0, 0, 0, 0, 0, 0, 0}}),
    ByName());

TEST(ReadingBlock, NoPauseOrTestBetweenReads) {
    rec::reset({});
    uint16_t values[8];
    average(kHandle, values);
    EXPECT_EQ(rec::log(), block_log("0x0a", std::vector<std::string>(16, "read 0x00")));
}

TEST(ReadingBlock, AllReadsFailGiveFEFFEverywhere) {
    rec::Script script;
    // Transactions count from 0, so the command write still succeeds and the sixteen reads after
    // it fail. Each element is then -256 - 1 = -257, which is 0xFEFF in 16 bits.
    script.fail_from = 1;
    rec::reset(script);
    uint16_t values[8];
    delta(kHandle, values);
    for (uint16_t v : values) EXPECT_EQ(v, 0xFEFF);
    EXPECT_EQ(rec::log(), block_log("0x0b", std::vector<std::string>(16, "read fail")));
}

}  // namespace
