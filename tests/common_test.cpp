// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Connection, settings memory, identity, version and reset on the bus.
#include <cstring>

#include "tests/support/bus_case.h"
#include "zentak/zentak.h"

namespace {

using rec::FAIL;

// Runs the library's C calls against a recorder in place of the bus and compares what they send,
// return and report. A script given to rec::reset sets the replies and failures, the call under
// test runs, and rec::log then holds each transaction as text. The table covers the exact sequence
// of each call, VersionText the buffer it fills, and FailureStatus the error kept for
// zentak_error. That error outlives both a call and a rec::reset, so the tests that read it call
// zentak_clearError first.
class CommonCommand : public testing::TestWithParam<BusCase> {};

TEST_P(CommonCommand, MakesExactlyTheseTransactions) { check_bus_case(GetParam()); }

// The device id cases fit high * 256 + low, with a failed read counted as -1 and the sum cut to 16
// bits. Both failing gives -256 - 1 = -257, which is 0xFEFF. With 0x42 and a failed second read it
// is 0x4200 - 1 = 0x41FF, so the high byte changes too. A single byte read keeps its low 8 bits:
// 0x1234 gives 0x34, and a failure gives 255.
INSTANTIATE_TEST_SUITE_P(
    Bus, CommonCommand,
    testing::Values(
        BusCase{
            "JoinPassesAddress", RESULT(zentak_join(0x42)), {}, {"setup 0x42"}, rec::setup_handle},
        BusCase{"JoinKeepsLow8Bits",
                RESULT(zentak_join(static_cast<uint8_t>(0x142))),
                {},
                {"setup 0x42"},
                rec::setup_handle},
        BusCase{
            "EewriteThreeSeparateWrites",
            CALL(sv3_eewrite(kHandle, static_cast<uint8_t>(0x112), static_cast<uint8_t>(0x1FF))),
            {},
            {"write 0x91", "write 0x12", "write 0xff"}},
        BusCase{"EEWriteSameAsSv3",
                CALL(EEWrite(kHandle, 18, 3)),
                {},
                {"write 0x91", "write 0x12", "write 0x03"}},
        BusCase{"EereadIsUnsigned",
                RESULT(sv3_eeread(kHandle, 7)),
                {0x80},
                {"write 0x90", "write 0x07", "read 0x80"},
                128},
        BusCase{"EereadDropsHighBitsOfRead",
                RESULT(sv3_eeread(kHandle, 7)),
                {0x1234},
                {"write 0x90", "write 0x07", "read 0x1234"},
                0x34},
        BusCase{"EereadFailedReadIs255",
                RESULT(sv3_eeread(kHandle, 7)),
                {FAIL},
                {"write 0x90", "write 0x07", "read fail"},
                255},
        BusCase{"EEreadSameAsSv3",
                RESULT(EEread(kHandle, 0xFE)),
                {9},
                {"write 0x90", "write 0xfe", "read 0x09"},
                9},
        BusCase{"DeviceIdHighFirst",
                RESULT(sv3_deviceID(kHandle)),
                {0x42, 0x07},
                {"write 0xa1", "read 0x42", "read 0x07"},
                0x4207},
        BusCase{"DeviceIdBothReadsFail",
                RESULT(sv3_deviceID(kHandle)),
                {FAIL, FAIL},
                {"write 0xa1", "read fail", "read fail"},
                0xFEFF},
        BusCase{"DeviceIdFirstReadFails",
                RESULT(sv3_deviceID(kHandle)),
                {FAIL, 7},
                {"write 0xa1", "read fail", "read 0x07"},
                0xFF07},
        BusCase{"DeviceIdSecondReadFails",
                RESULT(sv3_deviceID(kHandle)),
                {0x42, FAIL},
                {"write 0xa1", "read 0x42", "read fail"},
                0x41FF},
        BusCase{"DeviceIdSecondFailsAfterZero",
                RESULT(sv3_deviceID(kHandle)),
                {0, FAIL},
                {"write 0xa1", "read 0x00", "read fail"},
                0xFFFF},
        BusCase{"IDSameAsSv3",
                RESULT(ID(kHandle)),
                {0x12, 0x34},
                {"write 0xa1", "read 0x12", "read 0x34"},
                0x1234},
        BusCase{"ResetWritesThenSleeps1ms",
                CALL(sv3_reset(kHandle)),
                {},
                {"write 0x95", "usleep 1000"}}),
    ByName());

struct VersionCase : NamedCase {
    // The two replies in bus order, the number before the dot first.
    std::vector<int> reads;
    // Built with an explicit length, as a std::string made from the bare literal would stop at the
    // zero byte and leave the terminator unchecked.
    std::string text;  // what the buffer holds, terminator included
};

class VersionText : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionText, IsWrittenWithinEightBytes) {
    // Both names must behave alike. The script is loaded again for each, so the second starts with
    // fresh replies and an empty log.
    for (auto op : {sv3_Version, Version}) {
        rec::Script script;
        script.reads = GetParam().reads;
        rec::reset(script);
        // Eight bytes the call may use and four behind them that must keep their filling.
        char buffer[12];
        std::memset(buffer, '#', sizeof buffer);
        op(kHandle, buffer);
        // Compares the terminator as well: if it were not written, a # would stand in its place.
        EXPECT_EQ(std::string(buffer, GetParam().text.size()), GetParam().text);
        EXPECT_EQ(std::string(buffer + 8, 4), "####") << "wrote past 8 bytes";
        // An ASSERT, because the next line indexes the log and must not run on an empty one. The
        // three entries are one write and two reads.
        ASSERT_EQ(rec::log().size(), 3u);
        EXPECT_EQ(rec::log()[0], "write 0xa0");
    }
}

// The longest text, 255.255, has seven characters and fills all eight bytes with its terminator.
// Replies are cut to 8 bits, so 0x103 prints as 3, and a failed read prints as 255.
INSTANTIATE_TEST_SUITE_P(
    Replies, VersionText,
    testing::Values(VersionCase{"TwoDigitMinor", {2, 10}, std::string("2.10\0", 5)},
                    VersionCase{"OneDigitMinor", {2, 1}, std::string("2.1\0", 4)},
                    VersionCase{"Zeros", {0, 0}, std::string("0.0\0", 4)},
                    VersionCase{"LongestText", {255, 255}, std::string("255.255\0", 8)},
                    VersionCase{"FailedReads", {FAIL, FAIL}, std::string("255.255\0", 8)},
                    VersionCase{"HighBitsDropped", {0x1FF, 0x103}, std::string("255.3\0", 6)}),
    ByName());

TEST(FailureStatus, RecordsFirstFailedTransactionsErrno) {
    rec::Script script;
    script.reads = {1, 2};
    // Transactions count from 0, so the command write succeeds and both reads fail.
    script.fail_at = {1, 2};
    script.fail_errno = ENXIO;
    rec::reset(script);
    zentak_clearError();
    errno = EPERM;  // left over from earlier code: must not be charged
    EXPECT_EQ(sv3_deviceID(kHandle), 0xFEFF);
    EXPECT_EQ(zentak_error(), ENXIO);
    zentak_clearError();
    EXPECT_EQ(zentak_error(), 0);
}

TEST(FailureStatus, StaysZeroWhenAllSucceedDespiteStaleErrno) {
    rec::reset({});
    zentak_clearError();
    // Successful transactions leave this old value in errno, so the status may take errno over
    // only after a failure.
    errno = EIO;
    char text[8];
    Version(kHandle, text);
    EXPECT_EQ(zentak_error(), 0);
}

TEST(FailureStatus, KeepsTheFirstOfSeveralFailures) {
    rec::Script script;
    script.fail_at = {0};
    script.fail_errno = ETIMEDOUT;
    rec::reset(script);
    zentak_clearError();
    EEWrite(kHandle, 1, 2);
    EXPECT_EQ(rec::log(), (std::vector<std::string>{"write 0x91 fail"}));
    rec::Script later = script;
    later.fail_at = {0};
    later.fail_errno = ENXIO;
    rec::reset(later);
    EEWrite(kHandle, 1, 2);
    EXPECT_EQ(zentak_error(), ETIMEDOUT);
}

TEST(FailureStatus, SetupFailureIsRecordedAndReturnedUnchanged) {
    rec::Script script;
    // Makes the setup itself fail, before there is a handle; the caller gets -1 and the cause is
    // in zentak_error.
    script.setup_errno = EACCES;
    rec::reset(script);
    zentak_clearError();
    EXPECT_EQ(zentak_join(0x3c), -1);
    EXPECT_EQ(zentak_error(), EACCES);
}

TEST(FailureStatus, ProviderWithoutErrnoCountsAsEio) {
    rec::Script script;
    script.fail_at = {0};
    // A failure that leaves errno at 0. Recording that 0 would look like success, so EIO takes its
    // place.
    script.fail_errno = 0;
    rec::reset(script);
    zentak_clearError();
    EXPECT_EQ(key(kHandle), 0);
    EXPECT_EQ(zentak_error(), EIO);
}

}  // namespace
