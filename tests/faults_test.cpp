// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Bus faults: which operations are made again after a failure and which only
// report it, the class of each failure, and the connection's counters.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/support/bus_case.h"
#include "zentak/zentak.h"

namespace {

using rec::FAIL;

struct Counted {
    uint32_t failed = 0;  // failed transactions, of every class
    uint32_t retries = 0;
    uint32_t recovered = 0;
    uint32_t keys_lost = 0;
    uint32_t display_failed = 0;
};

struct RetryCase : NamedCase {
    std::function<int()> call;
    std::vector<int> reads;
    std::set<long> fail_at;  // transactions that fail
    int fail_errno = EREMOTEIO;
    int repeats = 2;
    std::vector<std::string> expected_log;
    int expected_result = 0;
    int expected_error = 0;  // zentak_error() after the call
    Counted counted;
};

Counted counts_now() {
    zentak_fault_counts c{};
    EXPECT_EQ(zentak_faults(kHandle, &c), 0);
    Counted out;
    for (uint32_t n : c.failures) out.failed += n;
    out.retries = c.retries;
    out.recovered = c.recovered;
    out.keys_lost = c.keys_lost;
    out.display_failed = c.display_failed;
    return out;
}

class Retry : public testing::TestWithParam<RetryCase> {
  protected:
    void TearDown() override {
        zentak_set_retry(kHandle, -1);
        // A joined connection starts with no exchange left open.
        zentak_join(0x3c);
    }
};

TEST_P(Retry, RepeatsOnlyWhatIsHarmlessToRepeat) {
    const RetryCase &c = GetParam();
    rec::Script script;
    script.reads = c.reads;
    script.fail_at = c.fail_at;
    script.fail_errno = c.fail_errno;
    rec::reset(script);
    ASSERT_EQ(zentak_set_retry(kHandle, c.repeats), 0);
    const Counted before = counts_now();
    zentak_clearError();
    const int result = c.call();
    EXPECT_EQ(zentak_error(), c.expected_error);
    EXPECT_EQ(rec::log(), c.expected_log);
    EXPECT_EQ(result, c.expected_result);
    const Counted after = counts_now();
    EXPECT_EQ(after.failed - before.failed, c.counted.failed);
    EXPECT_EQ(after.retries - before.retries, c.counted.retries);
    EXPECT_EQ(after.recovered - before.recovered, c.counted.recovered);
    EXPECT_EQ(after.keys_lost - before.keys_lost, c.counted.keys_lost);
    EXPECT_EQ(after.display_failed - before.display_failed, c.counted.display_failed);
}

int version_is(const char *expected) {
    char text[8] = "";
    Version(kHandle, text);
    return std::strcmp(text, expected) == 0 ? 1 : 0;
}

// The lines of an averages or deltas read: the command, then sixteen reads.
std::vector<std::string> block(const std::string &command, std::vector<std::string> reads) {
    std::vector<std::string> lines{"write " + command};
    lines.insert(lines.end(), reads.begin(), reads.end());
    return lines;
}
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

int first_average_after_one_failure() {
    uint16_t values[8] = {};
    average(kHandle, values);
    return values[0];
}

const RetryCase exchanges[] = {
    RetryCase{"VersionAgainAfterAFailedRead",
              [] { return version_is("1.2"); },
              {9, 9, 1, 2},
              {1},
              EREMOTEIO,
              2,
              {"write 0xa0", "read fail", "read 0x09", "delayus 1000", "write 0xa0",
               "read 0x01", "read 0x02"},
              1,
              0,
              {.failed = 1, .retries = 1, .recovered = 1}},
    RetryCase{
        "IdGivesUpAfterItsRepeats",
        RESULT(ID(kHandle)),
        {},
        {1, 2, 4, 5, 7, 8},
        EIO,
        2,
        {"write 0xa1", "read fail", "read fail", "delayus 1000", "write 0xa1", "read fail",
         "read fail", "delayus 2000", "write 0xa1", "read fail", "read fail"},
        0xFEFF,
        EIO,
        {.failed = 6, .retries = 2}},
    RetryCase{"IdOnceWhenRetryIsOff",
              RESULT(ID(kHandle)),
              {0x12, 0x34},
              {0},
              ETIMEDOUT,
              0,
              {"write 0xa1 fail", "read 0x12", "read 0x34"},
              0x1234,
              ETIMEDOUT,
              {.failed = 1}},
    RetryCase{"IdOnceForAFailureNoRepeatHelps",
              RESULT(ID(kHandle)),
              {0x12, 0x34},
              {0},
              ENODEV,
              2,
              {"write 0xa1 fail", "read 0x12", "read 0x34"},
              0x1234,
              ENODEV,
              {.failed = 1}},
    RetryCase{"SettingReadWholeAgainAfterItsReadFailed",
              RESULT(EEread(kHandle, 7)),
              {FAIL, 0x2a},
              {},
              EREMOTEIO,
              2,
              {"write 0x90", "write 0x07", "read fail", "delayus 1000", "write 0x90",
               "write 0x07", "read 0x2a"},
              0x2a,
              0,
              {.failed = 1, .retries = 1, .recovered = 1}},
    // The module may have taken the failed write and wait for an
    // address: the rest of the try is not sent (7 would go out as a
    // command), and the display's empty instruction ends the exchange
    // before it is made again.
    RetryCase{"SettingReadEndsAnUnsureExchangeFirst",
              RESULT(EEread(kHandle, 7)),
              {0x2a},
              {0},
              EREMOTEIO,
              2,
              {"write 0x90 fail", "delayus 1000", "write 0x1f 0x00", "write 0x90", "write 0x07",
               "read 0x2a"},
              0x2a,
              0,
              {.failed = 1, .retries = 1, .recovered = 1}},
    RetryCase{"AveragesWholeAgain",
              first_average_after_one_failure,
              {FAIL, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x02},
              {},
              EIO,
              2,
              block("0x0a", {"read fail", "read 0x00", "read 0x00", "read 0x00", "read 0x00",
                             "read 0x00", "read 0x00", "read 0x00", "read 0x00", "read 0x00",
                             "read 0x00", "read 0x00", "read 0x00", "read 0x00", "read 0x00",
                             "read 0x00"}) +
                  std::vector<std::string>{"delayus 1000"} +
                  block("0x0a", {"read 0x01", "read 0x02", "read 0x00", "read 0x00",
                                 "read 0x00", "read 0x00", "read 0x00", "read 0x00",
                                 "read 0x00", "read 0x00", "read 0x00", "read 0x00",
                                 "read 0x00", "read 0x00", "read 0x00", "read 0x00"}),
              0x0102,
              0,
              {.failed = 1, .retries = 1, .recovered = 1}},
    RetryCase{"KeyCountAgain",
              RESULT(keysBuf(kHandle)),
              {FAIL, 4},
              {},
              EREMOTEIO,
              2,
              {"write 0x02", "read fail", "delayus 1000", "write 0x02", "read 0x04"},
              4,
              0,
              {.failed = 1, .retries = 1, .recovered = 1}},
    RetryCase{"ScanAgain",
              RESULT(scan(kHandle)),
              {},
              {0},
              ENXIO,
              2,
              {"write 0x05 fail", "read 0x00", "delayus 1000", "write 0x05", "read 0x00"},
              0,
              0,
              {.failed = 1, .retries = 1, .recovered = 1}},
    // The module hands a code out once: a lost reply may be a lost key.
    RetryCase{"KeyTakeNeverAgain",
              RESULT(key(kHandle)),
              {FAIL, 7},
              {},
              EREMOTEIO,
              2,
              {"write 0x03", "read fail"},
              255,
              EREMOTEIO,
              {.failed = 1, .keys_lost = 1}},
    // An address nobody acknowledged: the module never had the command,
    // on any of its tries.
    RetryCase{"KeyTakeWhoseCommandFailedLosesNoCodeOfOurs",
              RESULT(key(kHandle)),
              {0},
              {0, 1, 2},
              ENXIO,
              2,
              {"write 0x03 fail", "delayus 1000", "write 0x03 fail", "delayus 2000",
               "write 0x03 fail", "read 0x00"},
              0,
              ENXIO,
              {.failed = 3, .retries = 2}},
    // A refused data byte or an acknowledge lost on the wire: the module
    // may have taken the code out all the same.
    RetryCase{"KeyTakeWhoseCommandWasNotAcknowledgedMayHaveLostACode",
              RESULT(key(kHandle)),
              {0},
              {0},
              EREMOTEIO,
              2,
              {"write 0x03 fail", "read 0x00"},
              0,
              EREMOTEIO,
              {.failed = 1, .keys_lost = 1}},
    // A failure an earlier call left in the status does not hide this one.
    RetryCase{"KeyTakeCountsItsLostReplyAfterAnEarlierFailure",
              [] {
                  zentak_sleep(kHandle);
                  return static_cast<int>(key(kHandle));
              },
              {FAIL},
              {0},
              EIO,
              2,
              {"write 0x15 fail", "write 0x03", "read fail"},
              255,
              EIO,
              {.failed = 2, .keys_lost = 1}},
    RetryCase{"KeyTakeWhoseCommandFailedMidwayMayHaveLostACode",
              RESULT(key(kHandle)),
              {0},
              {0},
              EIO,
              2,
              {"write 0x03 fail", "read 0x00"},
              0,
              EIO,
              {.failed = 1, .keys_lost = 1}},
    RetryCase{"DisplayByteNeverAgain",
              CALL(lcd_write(kHandle, 'A')),
              {},
              {0},
              EIO,
              2,
              {"write 0x20 0x41 fail"},
              0,
              EIO,
              {.failed = 1, .display_failed = 1}},
    RetryCase{"BacklightNeverAgain",
              CALL(lcd_bl(kHandle, 9)),
              {},
              {0},
              EIO,
              2,
              {"write 0x24 0x09 fail"},
              0,
              EIO,
              {.failed = 1, .display_failed = 1}},
    RetryCase{"ResetNeverAgain",
              CALL(sv3_reset(kHandle)),
              {},
              {0},
              EIO,
              2,
              {"write 0x95 fail", "usleep 1000"},
              0,
              EIO,
              {.failed = 1}},
    // A failed one-byte write of a settings write leaves unknown what
    // the module took; a repeat, or the value sent on, could land at
    // another address.
    RetryCase{"SettingWriteNeverAgain",
              CALL(EEWrite(kHandle, 18, 5)),
              {},
              {1},
              EREMOTEIO,
              2,
              {"write 0x91", "write 0x12 fail"},
              0,
              EREMOTEIO,
              {.failed = 1}},
    RetryCase{"KeypadBacklightNeverAgain",
              CALL(bl(kHandle, 3)),
              {},
              {0},
              EIO,
              2,
              {"write 0x04 0x03 fail"},
              0,
              EIO,
              {.failed = 1}},
};

INSTANTIATE_TEST_SUITE_P(Ops, Retry, testing::ValuesIn(exchanges), ByName());

// Nobody acknowledged the address (ENXIO): the module saw nothing of the
// transaction, so it alone is made again, never what came before it, and a
// pause follows once, after the try that arrived.
const RetryCase unanswered[] = {
    RetryCase{"TextByteUnansweredArrivesOnce",
              CALL(lcd_string(kHandle, 1, 1, "AB")),
              {},
              {1},
              ENXIO,
              2,
              {"write 0x1f 0x80", "write 0x20 0x41 fail", "delayus 1000", "write 0x20 0x41",
               "write 0x20 0x42", "delay 10"},
              0,
              0,
              {.failed = 1, .retries = 1, .recovered = 1}},
    RetryCase{"ClearUnansweredPausesOnceAfterItArrived",
              CALL(lcd_clear(kHandle)),
              {},
              {0, 1},
              ENXIO,
              2,
              {"write 0x1f 0x01 fail", "delayus 1000", "write 0x1f 0x01 fail", "delayus 2000",
               "write 0x1f 0x01", "delay 30"},
              0,
              0,
              {.failed = 2, .retries = 2, .recovered = 1}},
    RetryCase{"KeyTakeCommandUnansweredMadeAgain",
              RESULT(key(kHandle)),
              {7},
              {0},
              ENXIO,
              2,
              {"write 0x03 fail", "delayus 1000", "write 0x03", "read 0x07"},
              7,
              0,
              {.failed = 1, .retries = 1, .recovered = 1}},
    // The command was taken; the read the module never saw is made
    // again alone and gets the code the command took out.
    RetryCase{"KeyTakeReadUnansweredReadAgainAlone",
              RESULT(key(kHandle)),
              {FAIL, 7},
              {},
              ENXIO,
              2,
              {"write 0x03", "read fail", "delayus 1000", "read 0x07"},
              7,
              0,
              {.failed = 1, .retries = 1, .recovered = 1}},
    RetryCase{"ResetUnansweredMadeAgain",
              CALL(sv3_reset(kHandle)),
              {},
              {0},
              ENXIO,
              2,
              {"write 0x95 fail", "delayus 1000", "write 0x95", "usleep 1000"},
              0,
              0,
              {.failed = 1, .retries = 1, .recovered = 1}},
    RetryCase{"SettingWriteUnansweredByteAgain",
              CALL(EEWrite(kHandle, 18, 5)),
              {},
              {1},
              ENXIO,
              2,
              {"write 0x91", "write 0x12 fail", "delayus 1000", "write 0x12", "write 0x05"},
              0,
              0,
              {.failed = 1, .retries = 1, .recovered = 1}},
    RetryCase{"DisplayByteUnansweredGivesUpAfterItsRepeats",
              CALL(lcd_write(kHandle, 'A')),
              {},
              {0, 1, 2},
              ENXIO,
              2,
              {"write 0x20 0x41 fail", "delayus 1000", "write 0x20 0x41 fail", "delayus 2000",
               "write 0x20 0x41 fail"},
              0,
              ENXIO,
              {.failed = 3, .retries = 2, .display_failed = 1}},
    RetryCase{"DisplayByteUnansweredOnceWhenRetryIsOff",
              CALL(lcd_write(kHandle, 'A')),
              {},
              {0},
              ENXIO,
              0,
              {"write 0x20 0x41 fail"},
              0,
              ENXIO,
              {.failed = 1, .display_failed = 1}},
    // A module that is not there costs one transaction's repeats: the
    // next are made once until one is answered, then repeats come back.
    RetryCase{"AfterAnUnansweredTransactionTheNextOnceUntilAnAnswer",
              CALL(lcd_string(kHandle, 1, 1, "ABC")),
              {},
              {0, 1, 2, 3, 5},
              ENXIO,
              2,
              {"write 0x1f 0x80 fail", "delayus 1000", "write 0x1f 0x80 fail", "delayus 2000",
               "write 0x1f 0x80 fail", "write 0x20 0x41 fail", "write 0x20 0x42",
               "write 0x20 0x43 fail", "delayus 1000", "write 0x20 0x43", "delay 15"},
              0,
              ENXIO,
              {.failed = 5, .retries = 3, .recovered = 1, .display_failed = 2}},
    // The module may have taken these: a repeat could show a byte twice.
    RetryCase{"DisplayByteNotAcknowledgedNeverAgain",
              CALL(lcd_write(kHandle, 'A')),
              {},
              {0},
              EREMOTEIO,
              2,
              {"write 0x20 0x41 fail"},
              0,
              EREMOTEIO,
              {.failed = 1, .display_failed = 1}},
    RetryCase{"DisplayByteTimedOutNeverAgain",
              CALL(lcd_write(kHandle, 'A')),
              {},
              {0},
              ETIMEDOUT,
              2,
              {"write 0x20 0x41 fail"},
              0,
              ETIMEDOUT,
              {.failed = 1, .display_failed = 1}},
    // Inside an exchange made again whole, a transaction is not made
    // again on its own as well.
    RetryCase{"IdUnansweredWholeAgainOnly",
              RESULT(ID(kHandle)),
              {FAIL, 0, 0x12, 0x34},
              {},
              ENXIO,
              2,
              {"write 0xa1", "read fail", "read 0x00", "delayus 1000", "write 0xa1", "read 0x12",
               "read 0x34"},
              0x1234,
              0,
              {.failed = 1, .retries = 1, .recovered = 1}},
};

INSTANTIATE_TEST_SUITE_P(Unanswered, Retry, testing::ValuesIn(unanswered), ByName());

TEST(FaultClass, NamesWhatAProgramCanActOn) {
    struct Row {
        int error;
        int fault;
        const char *name;
    };
    const Row rows[] = {
        {0, ZENTAK_FAULT_NONE, "none"},
        {EIO, ZENTAK_FAULT_TRANSIENT, "transient"},
        {ETIMEDOUT, ZENTAK_FAULT_TRANSIENT, "transient"},
        {EAGAIN, ZENTAK_FAULT_TRANSIENT, "transient"},
        {ENXIO, ZENTAK_FAULT_NO_ANSWER, "no answer"},
        {EREMOTEIO, ZENTAK_FAULT_NO_ANSWER, "no answer"},
        {ENODEV, ZENTAK_FAULT_ADAPTER_GONE, "adapter gone"},
        {ENOENT, ZENTAK_FAULT_ADAPTER_GONE, "adapter gone"},
        {ENOTTY, ZENTAK_FAULT_NOT_I2C, "not an I2C adapter"},
        {EBUSY, ZENTAK_FAULT_BUSY, "busy"},
        {EACCES, ZENTAK_FAULT_ACCESS, "no access"},
        {EBADF, ZENTAK_FAULT_USAGE, "usage"},
        {ENOMEM, ZENTAK_FAULT_OTHER, "other"},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(zentak_fault_class(r.error), r.fault) << std::strerror(r.error);
        EXPECT_STREQ(zentak_fault_name(r.fault), r.name);
    }
}

TEST(FaultCounts, CountEachClassOnItsConnectionFromTheJoin) {
    rec::Script script;
    script.fail_at = {1, 2};
    script.fail_errno = ENXIO;
    rec::reset(script);
    const int handle = zentak_join(0x3c);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(zentak_set_retry(handle, 0), 0);
    zentak_fault_counts counts{};
    ASSERT_EQ(zentak_faults(handle, &counts), 0);
    EXPECT_EQ(counts.failures[ZENTAK_FAULT_NO_ANSWER], 0u);
    ID(handle);
    ASSERT_EQ(zentak_faults(handle, &counts), 0);
    EXPECT_EQ(counts.failures[ZENTAK_FAULT_NO_ANSWER], 2u);
    EXPECT_EQ(counts.failures[ZENTAK_FAULT_TRANSIENT], 0u);
    EXPECT_EQ(zentak_retry(handle), 0);
    EXPECT_EQ(zentak_faults(handle, nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(zentak_set_retry(handle, 11), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(zentak_close(handle), 0);
    EXPECT_EQ(zentak_faults(-1, &counts), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(RetryDefault, ComesFromTheEnvironment) {
    // Under ctest the program runs with ZENTAK_RETRY=0 (the bare exchange
    // tables); without it the library's default of 2 holds.
    const char *set = std::getenv("ZENTAK_RETRY");
    EXPECT_EQ(zentak_retry(kHandle), set != nullptr ? std::atoi(set) : 2);
}

}  // namespace
