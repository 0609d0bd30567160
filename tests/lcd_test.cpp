// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// zentak_lcd against a scripted module: the message's transactions, the key
// list byte for byte, and a module that stops answering.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/cases.h"
#include "tests/support/log_lines.h"
#include "tests/support/process.h"

namespace {

// Runs the message tool as a separate process on a scripted module and compares its standard
// output, error text, exit status and, where it matters, the transaction log. The first two
// scripted replies answer the version reads and the rest are key codes, up to a 0 that means an
// empty buffer. Expected logs are put together in the order the tool works: version, text, key
// drain. The suites cover complete runs, failures at chosen transactions, and a key buffer that
// never empties.
const std::string banner = "\nI2C address = 3c\nFirmware Version 2.10\n";

// The closing pause grows with the message, 5 for each byte: "Hi" ends with "delay 10", and an
// empty message still logs "delay 0".
std::vector<std::string> text_log(int cursor, const std::string &text) {
    std::vector<std::string> log{instruction_line(0x01), "delay 30", instruction_line(cursor)};
    // Taken as unsigned, since a plain char may be signed and would turn a byte such as 0xDF into
    // a negative number.
    for (unsigned char c : text) {
        log.push_back(data_line(c));
    }
    log.push_back("delay " + std::to_string(5 * text.size()));
    return log;
}

// Each code costs a command write and a read. The 0 that ends a normal drain is a reply like the
// others, so callers include it in the list.
std::vector<std::string> drain_log(const std::vector<int> &codes) {
    std::vector<std::string> log;
    for (int code : codes) {
        log.push_back("write 0x03");
        log.push_back("read " + hex(code));
    }
    return log;
}

struct LcdCase : NamedCase {
    std::vector<std::string> args;  // after the address; the message last
    int cursor;                     // the instruction that places the text
    std::vector<int> keys;          // the codes the module hands out, 0 last
    // Empty when the first code is 0, because the heading is printed only once there is a key to
    // show.
    std::string keys_out;           // what follows the version line
};

class MessageWriter : public testing::TestWithParam<LcdCase> {};

TEST_P(MessageWriter, WritesTheMessageAndDrainsTheKeys) {
    const LcdCase &c = GetParam();
    std::vector<std::string> args{"0x3c"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string reads = "2,10";
    for (int code : c.keys) reads += "," + std::to_string(code);
    const RecordedRun run = run_recorded(LCD_REC, args, reads);
    EXPECT_EQ(run.result.out, banner + c.keys_out);
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.status, 0);
    std::vector<std::string> expected = version_log;
    // The message is the last argument, and the drain follows it only after the text's closing
    // pause.
    for (const auto &part : {text_log(c.cursor, c.args.back()), drain_log(c.keys)})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(run.log, expected);
}

// Row 1 starts at 0x80 and row 2 at 0xC0, with columns counted from 1: row 2, column 3 is 0xC0 + 2
// = 0xC2. Row 257 and column 300 wrap to 1 and 44, and the expected 0x8F is column 16, the
// furthest these cases reach. The twenty-letter message from column 10 is still sent in full.
INSTANTIATE_TEST_SUITE_P(
    Runs, MessageWriter,
    testing::Values(LcdCase{"EmptyBuffer", {"1", "1", "Hi"}, 0x80, {0}, ""},
                    LcdCase{"ThreeKeys",
                            {"2", "3", "Hello"},
                            0xC2,
                            {5, 12, 200, 0},
                            "\nKeys in buffer \n 5 12 200"},
                    LcdCase{"EmptyMessage", {"1", "1", ""}, 0x80, {0}, ""},
                    LcdCase{"RowAndColumnWrapTo8Bits", {"257", "300", "x"}, 0x8F, {0}, ""},
                    LcdCase{"ZeroAndNegative", {"0", "-7", "ab"}, 0x80, {0}, ""},
                    LcdCase{"TextAfterDigitsIgnored", {"2abc", "16xyz", "z"}, 0xCF, {0}, ""},
                    LcdCase{"LongMessageSentWhole",
                            {"1", "10", "abcdefghijklmnopqrst"},
                            0x89,
                            {9, 0},
                            "\nKeys in buffer \n 9"},
                    LcdCase{"BytesAboveAscii", {"1", "1", "\xDF\x7F"}, 0x80, {0}, ""}),
    ByName());

struct FailCase : NamedCase {
    std::string fail;  // recorder setting
    // Appended straight to the version replies "2,10", so it has to begin with a comma.
    std::string reads;
    std::string out;  // after the version line
    std::string doing;
};

class MessageWriterFailure : public testing::TestWithParam<FailCase> {};

// Transactions of "Hi": 0-2 version, 3 clear, 4 cursor, 5-6 text, then the
// drain's write and read pairs from 7 on.
TEST_P(MessageWriterFailure, StopsWithStatus2AndNoFalseKey) {
    const FailCase &c = GetParam();
    const RecordedRun run =
        run_recorded(LCD_REC, {"0x3c", "1", "1", "Hi"}, "2,10" + c.reads, {c.fail});
    // Codes read before the failure stay on standard output, and the failed read must not add a
    // 255 to them.
    EXPECT_EQ(run.result.out, banner + c.out);
    EXPECT_EQ(run.result.err,
              "Error: no answer from the module at 0x3c while " + c.doing + no_answer_hint);
    EXPECT_EQ(run.result.status, 2);
}

// Key n is asked for at transaction 5 + 2n and read at 6 + 2n. Failing from 11 on therefore loses
// the third key's command, so 5 and 12 are printed but 7 is not. Failing only at 9 loses the
// second key's command, and 12 must not appear even though the read after it could still answer.
INSTANTIATE_TEST_SUITE_P(
    Points, MessageWriterFailure,
    testing::Values(FailCase{"Clear", "ZENTAK_REC_FAIL_AT=3", ",0", "", "clearing the display"},
                    FailCase{"Text", "ZENTAK_REC_FAIL_AT=6", ",0", "", "writing the message"},
                    FailCase{"FirstKeyRead", "ZENTAK_REC_FAIL_FROM=8", ",5,0", "",
                             "reading the key buffer"},
                    FailCase{"AfterTwoKeys", "ZENTAK_REC_FAIL_FROM=11", ",5,12,7,0",
                             "\nKeys in buffer \n 5 12", "reading the key buffer"},
                    FailCase{"KeyCommandWrite", "ZENTAK_REC_FAIL_AT=9", ",5,12,0",
                             "\nKeys in buffer \n 5", "reading the key buffer"}),
    ByName());

// A module that has gone away reads as 255 for ever; the drain must not.
TEST(MessageWriterFailure, DeadModuleEndsTheDrain) {
    // Transactions 7 and 8 deliver the code 4, then everything from 9 on fails. The log shows that
    // the read is still made after its failed command, and that nothing follows it.
    const RecordedRun run =
        run_recorded(LCD_REC, {"0x3c", "1", "1", "Hi"}, "2,10,4", {"ZENTAK_REC_FAIL_FROM=9"});
    EXPECT_EQ(run.result.out, banner + "\nKeys in buffer \n 4");
    EXPECT_EQ(run.result.status, 2);
    std::vector<std::string> expected = version_log;
    // The list for the drain has no closing 0 here, as the module is gone before it could report
    // an empty buffer.
    for (const auto &part : {text_log(0x80, "Hi"), drain_log({4}),
                             std::vector<std::string>{"write 0x03 fail", "read fail"}})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(run.log, expected) << "one failed read ends it";
}

struct EndlessCase : NamedCase {
    std::string version_reads;
    std::string version_line;
    int code;   // what every key read gives
    int codes;  // how many there are before an empty buffer, -1: no end
};

class KeyDrainBound : public testing::TestWithParam<EndlessCase> {};

// The module counts its waiting codes in one byte, so a 256th code means that
// whatever answers is no module with a key buffer.
TEST_P(KeyDrainBound, StopsAfter255Codes) {
    const EndlessCase &c = GetParam();
    // An endless module is played by 300 replies, more than the 256 the tool may ask for, so the
    // script cannot run out first.
    const int given = c.codes < 0 ? 300 : c.codes;
    std::string reads = c.version_reads;
    for (int i = 0; i < given; ++i) reads += "," + std::to_string(c.code);
    if (c.codes >= 0) reads += ",0";
    const RecordedRun run = run_recorded(LCD_REC, {"0x3c", "1", "1", "Hi"}, reads);

    // The 256th code is read but not printed; it only proves that the answers do not end.
    const int printed = std::min(given, 255);
    std::string keys = "\nKeys in buffer \n";
    for (int i = 0; i < printed; ++i) keys += " " + std::to_string(c.code);
    EXPECT_EQ(run.result.out,
              "\nI2C address = 3c\nFirmware Version " + c.version_line + "\n" + keys);
    const long key_reads = std::count(run.log.begin(), run.log.end(), "write 0x03");
    if (c.codes < 0) {
        EXPECT_EQ(run.result.err,
                  "Error: the module at 0x3c keeps giving key codes, more than the 255 its buffer "
                  "holds; check the address: another chip may be answering there (a blank EEPROM "
                  "reads 0xff)\n");
        EXPECT_EQ(run.result.status, 2);
        EXPECT_EQ(key_reads, 256) << "one read past the largest buffer, no more";
    } else {
        EXPECT_EQ(run.result.err, "");
        EXPECT_EQ(run.result.status, 0);
        // One read more than there are codes, for the 0 that ends the drain. With 255 codes that
        // is 256 reads, as many as in the endless case, so the last reply alone decides between
        // status 0 and 2.
        EXPECT_EQ(key_reads, given + 1);
    }
}

// The all-ones chip answers every read with a real 255, which is not a bus failure. Its codes are
// printed like others until the bound stops the drain.
INSTANTIATE_TEST_SUITE_P(
    Codes, KeyDrainBound,
    testing::Values(EndlessCase{"FullBufferIsDrained", "2,10", "2.10", 9, 255},
                    EndlessCase{"ModuleThatNeverEmpties", "2,10", "2.10", 9, -1},
                    EndlessCase{"ChipThatReadsAllOnes", "255,255", "255.255", 255, -1}),
    ByName());

}  // namespace
