// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// zentak_tune against a scripted module: its output byte for byte and every
// transaction and pause of the monitor loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "tests/support/cases.h"
#include "tests/support/log_lines.h"
#include "tests/support/process.h"

namespace {

using Block = std::array<int, 8>;

// Runs the recorder build of zentak_tune with scripted replies and works out what it must print
// and do on the bus. A Cycle holds one round of the monitor: cycle_reads turns it into the replies
// to feed in, cycle_log into the transactions and pauses to expect, so the two must keep the same
// order. The tests put such cycles after the version reply "2,10", vary the count argument, and
// make the module stop answering at chosen transactions. A full run ends with status 0, a stopped
// one with 2.
const std::string banner_to_count = "\nI2C address = 3c\nCount set to = ";

// The module's replies for one block: each value high byte first.
std::string block_reads(const Block &values) {
    // 12000 becomes ",46,224", since 46*256 + 224 = 12000. The leading comma lets the text be
    // appended to the version's replies.
    std::string reads;
    for (int v : values) reads += "," + std::to_string(v >> 8) + "," + std::to_string(v & 0xFF);
    return reads;
}

struct Cycle {
    Block averages;
    Block deltas;
    // 0 means no key: nothing is decoded and the buffer is not cleared.
    int key;
};

std::string cycle_reads(const Cycle &c) {
    return block_reads(c.averages) + block_reads(c.deltas) + "," + std::to_string(c.key);
}

std::vector<std::string> cycle_log(const Cycle &c) {
    std::vector<std::string> log;
    // One command fetches a whole block: its write is followed by 16 reads, one for each byte.
    auto block = [&](const char *command, const Block &values) {
        log.push_back(std::string("write ") + command);
        for (int v : values) {
            log.push_back("read " + hex(v >> 8));
            log.push_back("read " + hex(v & 0xFF));
        }
    };
    block("0x0a", c.averages);
    log.push_back("delay 10");
    block("0x0b", c.deltas);
    log.push_back("delay 500");
    log.push_back("write 0x03");
    log.push_back("read " + hex(c.key));
    // The buffer is cleared only when a key was read, so such a cycle is one transaction longer.
    if (c.key != 0) {
        log.push_back("write 0x01");
        log.push_back("delayus 250");
    }
    return log;
}

// 12000 and 65535 have five digits and widen their row, as the fields are padded to four and never
// cut.
const Cycle quiet{{1000, 1001, 999, 12000, 0, 65535, 7, 42}, {0, 1, 2, 3, 4, 5, 6, 7}, 0};
const Cycle pressed{{980, 1001, 999, 1000, 1, 2, 3, 4}, {120, 1, 0, 0, 0, 0, 0, 300}, 5};
// The key byte is shown as a signed 8-bit number: 200 - 256 = -56.
const Cycle high_code{{1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}, 200};

TEST(TuningMonitor, PrintsEachCycleExactly) {
    const RecordedRun run =
        run_recorded(TUNE_REC, {"0x3c", "3"},
                     "2,10" + cycle_reads(quiet) + cycle_reads(pressed) + cycle_reads(high_code));
    EXPECT_EQ(run.result.out, banner_to_count + "3\nFirmware Version 2.10\n" +
                                  "\n\n"
                                  "1000 1001  999 12000    0 65535    7   42 \n"
                                  "   0    1    2    3    4    5    6    7 "
                                  "\n\n"
                                  " 980 1001  999 1000    1    2    3    4 \n"
                                  " 120    1    0    0    0    0    0  300  Decoded as 5"
                                  "\n\n"
                                  "   1    2    3    4    5    6    7    8 \n"
                                  "   8    7    6    5    4    3    2    1  Decoded as -56"
                                  "\n");
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.status, 0);
    std::vector<std::string> expected = version_log;
    for (const Cycle &c : {quiet, pressed, high_code}) {
        const std::vector<std::string> part = cycle_log(c);
        expected.insert(expected.end(), part.begin(), part.end());
    }
    EXPECT_EQ(run.log, expected);
}

struct CountCase : NamedCase {
    std::string text;
    int shown;   // the count line
    int cycles;  // cycles that run
};

class CountArgument : public testing::TestWithParam<CountCase> {};

TEST_P(CountArgument, ConvertsLikeAtoiToSixteenBits) {
    const CountCase &c = GetParam();
    // The script ends after the version, and the reads that follow give 0, so the expected cycles
    // are built from zeros.
    const RecordedRun run = run_recorded(TUNE_REC, {"0x3c", c.text}, "2,10");
    std::string expected_out =
        banner_to_count + std::to_string(c.shown) + "\nFirmware Version 2.10\n";
    std::vector<std::string> expected_log = version_log;
    const Cycle zeros{{}, {}, 0};
    for (int i = 0; i < c.cycles; ++i) {
        expected_out += "\n\n";
        for (int field = 0; field < 8; ++field) expected_out += "   0 ";
        expected_out += "\n";
        for (int field = 0; field < 8; ++field) expected_out += "   0 ";
        const std::vector<std::string> part = cycle_log(zeros);
        expected_log.insert(expected_log.end(), part.begin(), part.end());
    }
    // The closing newline comes once, after the last cycle, or right after the version line when
    // the count is 0.
    expected_out += "\n";
    EXPECT_EQ(run.result.out, expected_out);
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.log, expected_log);
}

// The count keeps its low 16 bits: 65537 - 65536 = 1 cycle, and 65536 leaves none. Text without
// leading digits counts as 0.
INSTANTIATE_TEST_SUITE_P(Texts, CountArgument,
                         testing::Values(CountCase{"Zero", "0", 0, 0},
                                         CountCase{"NoDigits", "abc", 0, 0},
                                         CountCase{"Two", "2", 2, 2},
                                         CountCase{"TextAfterDigits", "3abc", 3, 3},
                                         CountCase{"BlankAndSign", " +1", 1, 1},
                                         CountCase{"Past16BitsWraps", "65537", 1, 1},
                                         CountCase{"TwoTo16IsZero", "65536", 0, 0}),
                         ByName());

TEST(TuningMonitor, TenAbcRunsTenCycles) {
    const RecordedRun run = run_recorded(TUNE_REC, {"0x3c", "10abc"}, "2,10");
    EXPECT_NE(run.result.out.find("Count set to = 10\n"), std::string::npos);
    // The 500 pause comes once a cycle, so counting it counts the cycles.
    EXPECT_EQ(std::count(run.log.begin(), run.log.end(), "delay 500"), 10);
    EXPECT_EQ(run.result.status, 0);
}

// -1 means 65535 cycles; the module stops answering after the first, which
// also ends the run early enough for a test.
TEST(TuningMonitor, MinusOneIsLargestCount) {
    // Transactions are numbered from 0: 0 to 2 read the version, 3 to 38 are the first cycle, and
    // 39 opens the second.
    const RecordedRun run = run_recorded(TUNE_REC, {"0x3c", "-1"}, "2,10" + cycle_reads(quiet),
                                         {"ZENTAK_REC_FAIL_FROM=39"});
    EXPECT_EQ(run.result.out.substr(0, banner_to_count.size() + 5), banner_to_count + "65535");
    EXPECT_EQ(std::count(run.log.begin(), run.log.end(), "delay 500"), 1);
    EXPECT_EQ(run.result.status, 2);
}

// No newline at the end: the next cycle opens with its own, and a decoded key goes on the same
// line.
const std::string rows_quiet =
    "\n\n1000 1001  999 12000    0 65535    7   42 \n   0    1    2    3    4    5    6    7 ";
const std::string rows_pressed =
    "\n\n 980 1001  999 1000    1    2    3    4 \n 120    1    0    0    0    0    0  300 ";

struct StopCase : NamedCase {
    std::string fail;   // recorder setting that makes the module stop answering
    std::string shown;  // what stdout holds after the version line
    std::string doing;  // what the error names
};

class ModuleStops : public testing::TestWithParam<StopCase> {};

// Transactions: 3 for the version, then 36 a cycle without a key (the key
// read is its last), 37 with one (clearing the buffer follows).
TEST_P(ModuleStops, NothingFromAFailedReadIsPrinted) {
    const StopCase &c = GetParam();
    std::string reads = "2,10";
    for (const Cycle &cycle : {quiet, pressed, quiet}) reads += cycle_reads(cycle);
    // The same script without a failure. Its output must begin with the expected text, which keeps
    // the table from asking for something a good run would not print.
    const RecordedRun good = run_recorded(TUNE_REC, {"0x3c", "3"}, reads);
    const RecordedRun run = run_recorded(TUNE_REC, {"0x3c", "3"}, reads, {c.fail});

    const std::string expected = banner_to_count + "3\nFirmware Version 2.10\n" + c.shown;
    EXPECT_EQ(run.result.out, expected);
    EXPECT_EQ(good.result.out.substr(0, expected.size()), expected) << "not a prefix of a good run";
    EXPECT_EQ(run.result.err,
              "Error: no answer from the module at 0x3c while " + c.doing + no_answer_hint);
    EXPECT_EQ(run.result.status, 2);
}

// Transaction 30 is the low byte of the fifth delta; the averages are in by then but stay
// unprinted, since rows come out only after both blocks. At 38 the rows are out and the key read
// fails. The second cycle has a key and spans 39 to 75, so 75 is the write that clears the buffer,
// after the key was shown. The third starts at 76, which puts 100 among its deltas.
INSTANTIATE_TEST_SUITE_P(
    Points, ModuleStops,
    testing::Values(
        StopCase{"AtFirstAverage", "ZENTAK_REC_FAIL_FROM=3", "", "reading the channels"},
        StopCase{"InsideFirstDelta", "ZENTAK_REC_FAIL_AT=30", "", "reading the channels"},
        StopCase{"FirstKeyRead", "ZENTAK_REC_FAIL_AT=38", rows_quiet, "reading the key buffer"},
        StopCase{"SecondCycle", "ZENTAK_REC_FAIL_FROM=39", rows_quiet, "reading the channels"},
        StopCase{"ClearingBuffer", "ZENTAK_REC_FAIL_AT=75",
                 rows_quiet + rows_pressed + " Decoded as 5", "clearing the key buffer"},
        StopCase{"ThirdCycleDelta", "ZENTAK_REC_FAIL_AT=100",
                 rows_quiet + rows_pressed + " Decoded as 5", "reading the channels"}),
    ByName());

}  // namespace
