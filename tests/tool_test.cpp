// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The tools as processes: standard output, standard error and exit status
// byte for byte, and with the recorder builds, every transaction and pause.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "tests/support/cases.h"
#include "tests/support/emulation.h"
#include "tests/support/log_lines.h"
#include "tests/support/process.h"

namespace {

// Covers zentak_tune and zentak_lcd up to the version read: refusing bad command lines, reading
// the address, opening the bus and getting the first answer. run_program just starts a build,
// while run_recorded also takes the module's replies as a comma-separated script and returns a log
// of what went over the bus. Refused command lines end with status 1 and an empty log, failures of
// the bus or the module with status 2.
const std::string usage_tune =
    "\nUsage: zentak_tune <i2caddress> <count>"
    "\nCount is the number of times the average and delta are shown"
    "\ntry 10 at first";
const std::string usage_lcd = "\nUsage: zentak_lcd <i2caddress> <row> <column> <message>";
const std::string not_a_number = "Error: Chip address is not a number!\n";
const std::string out_of_range = "Error: Chip address out of range (0x03-0x77)!\n";

// --- Start-up: argument count and address, on the shipped tools -------------

// A tool as shipped and as built on the recorder.
struct Tool {
    const char *shipped;
    const char *recorded;
};
const Tool tune_tool{TUNE, TUNE_REC};
const Tool lcd_tool{LCD, LCD_REC};

// The first initialiser of a row fills the NamedCase base; the rest follow the order of the
// fields.
struct StartCase : NamedCase {
    Tool tool;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
};

class StartUp : public testing::TestWithParam<StartCase> {};

// Setting up the bus alone would put a line such as "setup 0x3c" in the log, so an empty log means
// the command line was refused before that.
TEST_P(StartUp, PrintsExactlyAndTouchesNoBus) {
    const StartCase &c = GetParam();
    // The recorder build shows that nothing reached the bus.
    const RecordedRun rec = run_recorded(c.tool.recorded, c.args, "");
    // This run gets no ZENTAK_I2C_BUS, so a command line that was accepted would go on to a bus of
    // the machine; the table must hold refused ones only.
    const RunResult shipped = run_program(c.tool.shipped, c.args);
    for (const RunResult &r : {rec.result, shipped}) {
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
    EXPECT_TRUE(rec.log.empty());
}

// A wrong count is found before a bad address: "zz" alone gives the usage text, on standard
// output. 4294967356 is 2^32 + 60, so an address cut to 32 bits would pass as 0x3c; 2 and 0x78 lie
// just outside the range on either side. 08 is no number because the leading 0 makes it octal.
INSTANTIATE_TEST_SUITE_P(
    Arguments, StartUp,
    testing::Values(
        StartCase{"TuneNoArguments", tune_tool, {}, usage_tune, "", 1},
        StartCase{"TuneThreeArguments", tune_tool, {"0x3c", "1", "2"}, usage_tune, "", 1},
        StartCase{"TuneBadAddressAndWrongCount", tune_tool, {"zz"}, usage_tune, "", 1},
        StartCase{"TuneNotANumber", tune_tool, {"3c", "1"}, "", not_a_number, 1},
        StartCase{"TuneTrailingBlank", tune_tool, {"60 ", "1"}, "", not_a_number, 1},
        StartCase{"TuneEmptyAddress", tune_tool, {"", "1"}, "", not_a_number, 1},
        StartCase{"TuneOctalEight", tune_tool, {"08", "1"}, "", not_a_number, 1},
        StartCase{"TuneOutOfRange", tune_tool, {"0x78", "1"}, "", out_of_range, 1},
        StartCase{"TuneHugeNumber", tune_tool, {"4294967356", "1"}, "", out_of_range, 1},
        StartCase{"LcdThreeArguments", lcd_tool, {"0x3c", "1", "1"}, usage_lcd, "", 1},
        StartCase{
            "LcdSeveralWords", lcd_tool, {"0x3c", "1", "1", "Hello", "world"}, usage_lcd, "", 1},
        StartCase{"LcdNotANumber", lcd_tool, {"x", "1", "1", "Hi"}, "", not_a_number, 1},
        StartCase{"LcdOutOfRange", lcd_tool, {"2", "1", "1", "Hi"}, "", out_of_range, 1},
        StartCase{"LcdNegative", lcd_tool, {"-1", "1", "1", "Hi"}, "", out_of_range, 1}),
    ByName());

struct AddressForm : NamedCase {
    std::string text;
};

class AddressForms : public testing::TestWithParam<AddressForm> {};

// Count 0 runs no monitor cycle, which leaves the version read as the whole log. The replies 2 and
// 10 are its two bytes, shown as 2.10.
TEST_P(AddressForms, AllGive3c) {
    const RecordedRun run = run_recorded(TUNE_REC, {GetParam().text, "0"}, "2,10");
    EXPECT_EQ(run.result.out, "\nI2C address = 3c\nCount set to = 0\nFirmware Version 2.10\n\n");
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.log, version_log);
}

// 0x3c is 3*16 + 12 = 60, and octal 074 is 7*8 + 4 = 60. A blank before the number is accepted,
// though one after it is refused in the table above.
INSTANTIATE_TEST_SUITE_P(Texts, AddressForms,
                         testing::Values(AddressForm{"HexLower", "0x3c"},
                                         AddressForm{"HexUpper", "0X3C"},
                                         AddressForm{"Decimal", "60"}, AddressForm{"Octal", "074"},
                                         AddressForm{"LeadingBlank", " 60"}),
                         ByName());

TEST(StartUp, LowestAddressReachesTheBus) {
    const RecordedRun low = run_recorded(LCD_REC, {"3", "1", "1", ""}, "0,0");
    // The output shows the address in hex without padding, where the log writes 0x03.
    EXPECT_EQ(low.result.out.substr(0, 16), "\nI2C address = 3");
    EXPECT_EQ(low.log.front(), "setup 0x03");
}

// --- The bus cannot be opened -------------------------------------------------

TEST(BusFailure, MissingDeviceSaysSoWithStatus2) {
    // The folder does not exist either, so the open fails with ENOENT whatever buses the machine
    // has.
    const std::string bus = std::string(TEST_TMPDIR) + "/no-such-dir/i2c-7";
    const RunResult r = run_program(LCD, {"0x3c", "1", "1", "Hi"}, {"ZENTAK_I2C_BUS=" + bus});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: cannot open the I2C bus " + bus +
                         ": No such file or directory; no I2C bus device "
                         "(/dev/i2c-*): enable I2C on the board and load i2c-dev\n");
    EXPECT_EQ(r.status, 2);
}

TEST(BusFailure, FileThatIsNoAdapter) {
    SKIP_WITHOUT_I2C_IOCTLS();
    const std::string bus = std::string(TEST_TMPDIR) + "/not-a-bus";
    // An empty ordinary file can be opened, so the failure comes only with the ioctl, as ENOTTY.
    if (FILE *f = std::fopen(bus.c_str(), "w")) std::fclose(f);
    const RunResult r = run_program(LCD, {"0x3c", "1", "1", "Hi"}, {"ZENTAK_I2C_BUS=" + bus});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: cannot open the I2C bus " + bus +
                         ": Inappropriate ioctl for device; the bus device is "
                         "not an I2C adapter\n");
    EXPECT_EQ(r.status, 2);
}

TEST(BusFailure, PermissionDeniedNamesTheGroup) {
    // 13 is EACCES on Linux, given by the recorder in place of a real refusal. The bus number 4
    // must come out as /dev/i2c-4 in both the error and the log.
    const RecordedRun run = run_recorded(TUNE_REC, {"0x3c", "1"}, "",
                                         {"ZENTAK_REC_SETUP_ERRNO=13", "ZENTAK_I2C_BUS=4"});
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.result.err,
              "Error: cannot open the I2C bus /dev/i2c-4: Permission denied; run as root or add "
              "your user to the i2c group\n");
    EXPECT_EQ(run.result.status, 2);
    EXPECT_EQ(run.log, std::vector<std::string>{"setup /dev/i2c-4 0x3c"});
}

TEST(ModuleFailure, VersionReadThatFailsIsNotPrinted) {
    // An x is a read that fails. The second byte is still asked for after the first has failed,
    // and the output stops right after the count, without a newline.
    const RecordedRun tune = run_recorded(TUNE_REC, {"0x3c", "5"}, "x,x");
    EXPECT_EQ(tune.result.out, "\nI2C address = 3c\nCount set to = 5");
    EXPECT_EQ(tune.result.err,
              "Error: no answer from the module at 0x3c while reading the "
              "firmware version" +
                  no_answer_hint);
    EXPECT_EQ(tune.result.status, 2);
    EXPECT_EQ(tune.log,
              (std::vector<std::string>{"setup 0x3c", "write 0xa0", "read fail", "read fail"}));

    // Here the first version byte arrives and only the second fails; half a version must not be
    // shown. The four log lines are the setup, the write and the two reads.
    const RecordedRun lcd = run_recorded(LCD_REC, {"0x3c", "1", "1", "Hi"}, "2,x");
    EXPECT_EQ(lcd.result.out, "\nI2C address = 3c");
    EXPECT_EQ(lcd.result.status, 2);
    EXPECT_EQ(lcd.log.size(), 4u) << "nothing after the version read";
}

}  // namespace
