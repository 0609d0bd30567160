// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The shipped tools, unchanged, under zentak_emu: what they print, their
// exit status, and what the emulated module holds afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/cases.h"
#include "tests/support/emulate.h"

namespace {

const std::string banner = "\nI2C address = 3c\nFirmware Version 1.0\n";

std::string display(const std::string &row1, const std::string &row2) {
    return "|" + row1 + "|\n|" + row2 + "|\n";
}

// The deltas row of each cycle of the tuning monitor's output.
std::vector<std::vector<int>> delta_rows(const std::string &out) {
    std::vector<std::vector<int>> rows;
    std::istringstream lines(out);
    std::string line;
    bool averages_seen = false;
    while (std::getline(lines, line)) {
        std::istringstream numbers(line);
        std::vector<int> row;
        for (int n; numbers >> n;) row.push_back(n);
        if (row.size() != 8) continue;
        if (averages_seen) rows.push_back(row);
        averages_seen = !averages_seen;
    }
    return rows;
}

TEST(ZentakEmu, ATouchMovesTheDeltaAboveTheTriggerAndDecodesOnce) {
    // Readings are taken about every 0.52 s from 0 on; channel 3 is the
    // third column.
    const EmuRun run = emulate({"--touch", "3@1s+1s"}, {TUNE, "0x3c", "6"});
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    const std::vector<std::vector<int>> deltas = delta_rows(run.result.out);
    ASSERT_EQ(deltas.size(), 6u) << run.result.out;
    for (size_t cycle = 0; cycle < deltas.size(); ++cycle) {
        const bool inside = cycle == 2 || cycle == 3;  // at about 1.04 s and 1.56 s
        EXPECT_EQ(deltas[cycle][2] > 100, inside) << "cycle " << cycle + 1 << "\n"
                                                  << run.result.out;
        for (int channel : {0, 1, 3, 4, 5, 6, 7}) EXPECT_EQ(deltas[cycle][channel], 0);
    }
    const size_t note = run.result.out.find("Decoded as 3");
    EXPECT_NE(note, std::string::npos) << run.result.out;
    EXPECT_EQ(run.result.out.find("Decoded as", note + 1), std::string::npos) << run.result.out;
}

// The SVG drawn into PNG by a renderer; the width and height in its header,
// or 0 by 0 when it could not be drawn.
std::pair<unsigned, unsigned> rendered_size(const std::string &svg, const std::string &png) {
    const RunResult render = run_program("rsvg-convert", {"-o", png, svg});
    EXPECT_EQ(render.status, 0) << render.err << " (rsvg-convert is in librsvg2-bin)";
    const std::string picture = read_file(png);
    if (picture.size() <= 24 || picture.substr(1, 3) != "PNG") return {0, 0};
    const auto be32 = [&](size_t at) {
        return static_cast<unsigned>(
            (unsigned char)picture[at] << 24 | (unsigned char)picture[at + 1] << 16 |
            (unsigned char)picture[at + 2] << 8 | (unsigned char)picture[at + 3]);
    };
    return {be32(16), be32(20)};
}

// The library's record of a shared bus device is named by the device's
// identity, and an emulated node's pseudo-terminal number comes again once
// freed: the bus leaves no record behind for the next emulated bus to take
// as its own.
TEST(ZentakEmu, ABusLeavesNoRecordForTheNextToInherit) {
    const std::string script = std::string("p=/run/lock/zentak.$(stat -L -c %D.%i /dev/i2c-1); ") +
                               LCD + " 0x3c 1 1 x >/dev/null && test -e $p && echo $p";
    const EmuRun run = emulate({}, {"/bin/sh", "-c", script});
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    std::string path = run.result.out;
    if (path.empty()) GTEST_SKIP() << "no record kept (no /run/lock this user may write)";
    path.erase(path.find_last_not_of('\n') + 1);
    EXPECT_NE(access(path.c_str(), F_OK), 0) << path << " left behind";
}

TEST(ZentakEmu, TheSnapshotIsAPictureARendererDraws) {
    const std::string svg = test_file("snapshot.svg"), png = test_file("snapshot.png");
    const EmuRun run = emulate({"--snapshot", svg}, {LCD, "0x3c", "2", "3", "Hello"});
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    const std::string drawn = read_file(svg);
    EXPECT_EQ(drawn.find("<text"), std::string::npos) << "the picture needs no font";
    // The H's top left dot, in the third cell of the second row.
    EXPECT_NE(drawn.find("<rect x=\"80\" y=\"67\" width=\"4\" height=\"4\" fill=\"#1f2b12\"/>"),
              std::string::npos);
    // The width and height of the picture: the panel's.
    EXPECT_EQ(rendered_size(svg, png), (std::pair<unsigned, unsigned>{492, 130}));
}

struct AddressCase : NamedCase {
    std::string address;
};

class I2cdetect : public testing::TestWithParam<AddressCase> {};

TEST_P(I2cdetect, FindsTheModuleAndNothingElse) {
    const std::string address = GetParam().address;
    const EmuRun run =
        emulate({"--address", address}, {"/bin/sh", "-c", "PATH=$PATH:/usr/sbin; i2cdetect -y 1"});
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.result.err, "");  // no "Can't use SMBus Quick Write"
    const std::string row = "\n" + address.substr(2, 1) + "0:";
    const size_t at = run.result.out.find(row);
    ASSERT_NE(at, std::string::npos) << run.result.out;
    const std::string line = run.result.out.substr(at + 1, run.result.out.find('\n', at + 1) - at);
    EXPECT_NE(line.find(" " + address.substr(2) + " "), std::string::npos) << line;
    // i2cdetect scans 0x08 to 0x77: all but one show "--".
    EXPECT_EQ(std::count(run.result.out.begin(), run.result.out.end(), '-'), 2 * 111)
        << run.result.out;
}

INSTANTIATE_TEST_SUITE_P(Addresses, I2cdetect,
                         testing::Values(AddressCase{"Default", "0x3c"},
                                         AddressCase{"Another", "0x27"}),
                         ByName());

// Two modules on one bus and one on another, each with its own keys and
// display: a program reaching each sees only that one's.
TEST(ZentakEmu, SeveralModulesOnSeveralBusesKeepTheirOwnState) {
    const EmuRun run = emulate(
        {"--bus", "1", "--address", "0x3c", "--address", "0x3d", "--bus", "3", "--keys", "0x3d:5,6",
         "--keys", "3:0x3c:9"},
        {"/bin/sh", "-c",
         // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one script on two lines
         "PATH=$PATH:/usr/sbin; i2cdetect -y 1 | grep '^30:'; i2cdetect -y 3 | grep '^30:'; \"$1\" "
         "0x3d 1 1 Second",
         "sh", LCD});
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    // i2cdetect's row 0x30: 3c and 3d on bus 1, 3c alone on bus 3.
    EXPECT_NE(run.result.out.find("30: -- -- -- -- -- -- -- -- -- -- -- -- 3c 3d -- -- \n"
                                  "30: -- -- -- -- -- -- -- -- -- -- -- -- 3c -- -- -- \n"),
              std::string::npos)
        << run.result.out;
    // The message writer read the second module's keys and wrote its display.
    EXPECT_NE(run.result.out.find("Keys in buffer \n 5 6"), std::string::npos) << run.result.out;
    const size_t first = run.report.find("--- emulated zentak module at 0x3c on /dev/i2c-1 ---");
    const size_t second = run.report.find("--- emulated zentak module at 0x3d on /dev/i2c-1 ---");
    const size_t third = run.report.find("--- emulated zentak module at 0x3c on /dev/i2c-3 ---");
    ASSERT_TRUE(first != std::string::npos && second != std::string::npos &&
                third != std::string::npos)
        << run.report;
    ASSERT_TRUE(first < second && second < third) << run.report;
    const std::string one = run.report.substr(first, second - first);
    const std::string two = run.report.substr(second, third - second);
    const std::string three = run.report.substr(third);
    EXPECT_EQ(one.find("Second"), std::string::npos) << one;
    EXPECT_NE(two.find("|Second          |"), std::string::npos) << two;
    EXPECT_NE(two.find("key buffer: empty"), std::string::npos) << two;
    EXPECT_NE(three.find("key buffer: 9"), std::string::npos) << three;
    EXPECT_EQ(three.find("Second"), std::string::npos) << three;
}

TEST(ZentakEmu, MessageWriterShowsTheTextAndListsTheKeys) {
    // Straight to standard error, as a person sees it.
    const RunResult r = run_program(EMU, {"--keys", "5,200", "--", LCD, "0x3c", "2", "3", "Hello"});
    EXPECT_EQ(r.out, banner + "\nKeys in buffer \n 5 200");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find(display("                ", "  Hello         ")), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("key buffer: empty"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("pauses: all long enough"), std::string::npos) << r.err;
}

struct PlacementCase : NamedCase {
    std::string row, column, message;
    std::string shown;  // the two display lines
};

class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, TheDisplayShowsTheMessageWhereTheControllerPutsIt) {
    const PlacementCase &c = GetParam();
    const EmuRun run = emulate({}, {LCD, "0x3c", c.row, c.column, c.message});
    EXPECT_EQ(run.result.out, banner);
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.status, 0);
    EXPECT_NE(run.report.find(c.shown), std::string::npos) << run.report;
    EXPECT_NE(run.report.find("pauses: all long enough"), std::string::npos) << run.report;
}

const std::string blank(16, ' ');

INSTANTIATE_TEST_SUITE_P(
    MessageWriter, Placement,
    testing::Values(PlacementCase{"TopLeft", "1", "1", "Hi",
                                  display("Hi" + std::string(14, ' '), blank)},
                    PlacementCase{"LastColumnOfRowTwo", "2", "16", "AB",
                                  display(blank, std::string(15, ' ') + "A")},
                    PlacementCase{"OutOfRangeGoesToTheEdge", "0", "0", "x",
                                  display("x" + std::string(15, ' '), blank)},
                    // Past column 16 the text fills the hidden rest of the 40-byte line,
                    // then goes on at the start of the second line.
                    PlacementCase{"LongMessageRunsIntoTheSecondLine", "1", "10",
                                  "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefgh",
                                  display("         ABCDEFG", "56789abcdefgh   ")},
                    PlacementCase{"LongMessageOnRowTwoRunsOnToRowOne", "2", "1",
                                  "0123456789012345678901234567890123456789ABC",
                                  display("ABC" + std::string(13, ' '), "0123456789012345")}),
    ByName());

TEST(ZentakEmu, TuningMonitorShowsTheReadingsAndAKeyThatArrivesDuringTheRun) {
    // A cycle takes a little over half a second: the key decoded at 0.8 s
    // shows in one of the later cycles, once, and then clrBuf empties the rest.
    const EmuRun run = emulate({"--readings", "1,2,3,4,5,6,7,65535/9,0,40", "--keys", "7@800ms"},
                               {TUNE, "0x3c", "3"});
    const std::string averages = "   1    2    3    4    5    6    7 65535 ";
    const std::string deltas = "   9    0   40   40   40   40   40   40 ";
    const std::string head = "\nI2C address = 3c\nCount set to = 3\nFirmware Version 1.0\n";
    const std::string cycle = "\n\n" + averages + "\n" + deltas;
    const std::string note = " Decoded as 7";
    EXPECT_TRUE(run.result.out == head + cycle + cycle + note + cycle + "\n" ||
                run.result.out == head + cycle + cycle + cycle + note + "\n")
        << run.result.out;
    EXPECT_EQ(run.result.status, 0);
    EXPECT_NE(run.report.find("key buffer: empty"), std::string::npos) << run.report;
    EXPECT_NE(run.report.find("pauses: all long enough"), std::string::npos) << run.report;
}

TEST(ZentakEmu, TuningMonitorShowsOnlyTheFirstWaitingKeySigned) {
    const EmuRun run = emulate({"--keys", "200,5"}, {TUNE, "0x3c", "1"});
    EXPECT_NE(run.result.out.find(" Decoded as -56\n"), std::string::npos) << run.result.out;
    EXPECT_EQ(run.result.out.find("Decoded as 5"), std::string::npos) << run.result.out;
    EXPECT_NE(run.report.find("key buffer: empty"), std::string::npos) << run.report;
}

// The module stops answering from transaction N on. zentak_lcd with "Hi" and
// one key makes: 1 write 0xA0, 2-3 read the version, 4 clear, 5 cursor,
// 6-7 the text, 8 write 3, 9 read 5, 10 write 3, 11 read 0.
struct FailCase : NamedCase {
    std::string fail_after;
    std::string out;    // nothing from a failed read
    std::string doing;  // what the error says it was doing
};

class FailAfter : public testing::TestWithParam<FailCase> {};

TEST_P(FailAfter, MessageWriterStopsWithStatusTwo) {
    const FailCase &c = GetParam();
    const EmuRun run =
        emulate({"--keys", "5", "--fail-after", c.fail_after}, {LCD, "0x3c", "1", "1", "Hi"});
    EXPECT_EQ(run.result.out, c.out);
    EXPECT_EQ(run.result.status, 2);
    EXPECT_EQ(run.result.err.rfind("Error: no answer from the module at 0x3c while " + c.doing, 0),
              0u)
        << run.result.err;
    EXPECT_NE(run.report.find("not answered"), std::string::npos) << run.report;
}

INSTANTIATE_TEST_SUITE_P(
    Points, FailAfter,
    testing::Values(
        FailCase{"VersionCommand", "1", "\nI2C address = 3c", "reading the firmware version"},
        FailCase{"SecondVersionByte", "3", "\nI2C address = 3c", "reading the firmware version"},
        FailCase{"Text", "7", banner, "writing the message"},
        FailCase{"FirstKey", "9", banner, "reading the key buffer"},
        FailCase{"SecondKey", "11", banner + "\nKeys in buffer \n 5", "reading the key buffer"}),
    ByName());

// Each fault under a shipped tool: what the tool met, and the report's count.
struct FaultRunCase : NamedCase {
    std::vector<std::string> options;
    std::vector<std::string> program;
    int status;
    std::string error;                // a part of the tool's message
    std::vector<std::string> report;  // parts of the report
    std::string out_lacks = "";       // what the tool must not print
};

class FaultRuns : public testing::TestWithParam<FaultRunCase> {};

TEST_P(FaultRuns, TheToolMeetsTheFaultAndTheReportCountsIt) {
    const FaultRunCase &c = GetParam();
    const EmuRun run = emulate(c.options, c.program);
    EXPECT_EQ(run.result.status, c.status) << run.result.err;
    EXPECT_NE(run.result.err.find(c.error), std::string::npos) << run.result.err;
    for (const std::string &part : c.report)
        EXPECT_NE(run.report.find(part), std::string::npos) << part << "\n" << run.report;
    if (!c.out_lacks.empty()) {
        EXPECT_EQ(run.result.out.find(c.out_lacks), std::string::npos) << run.result.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FaultRuns,
    testing::Values(
        // The module handed out key 5 and the reply was lost: the buffer
        // holds the rest.
        FaultRunCase{"KeyReplyLost",
                     {"--keys", "5,6", "--errors", "etimedout:100%:read:3"},
                     {LCD, "0x3c", "1", "1", "Hi"},
                     2,
                     "Connection timed out",
                     {display("Hi              ", "                "), "key buffer: 6\n",
                      "injected errors: ETIMEDOUT 1; 1 after the module had taken the "
                      "transaction\n",
                      "key codes lost: 1 (handed out in a reply that failed)\n"}},
        // The module took the key command, and with it key 5 out of the
        // buffer for the reply; the program, told it failed, reads none.
        FaultRunCase{
            "KeyCommandFailedAfterTheModuleTookIt",
            {"--keys", "5,6", "--errors", "eio:100%:write:3"},
            {LCD, "0x3c", "1", "1", "Hi"},
            2,
            "Input/output error",
            {"key buffer: 6\n", "key codes lost: 1 (handed out in a reply that failed)\n"}},
        // Its reply failing too is the same code, lost once.
        FaultRunCase{
            "KeyCommandAndItsReplyFailed",
            {"--keys", "5,6", "--errors", "eio:100%:3"},
            {LCD, "0x3c", "1", "1", "Hi"},
            2,
            "Input/output error",
            {"key buffer: 6\n", "key codes lost: 1 (handed out in a reply that failed)\n"}},
        // A cut as the program starts: the key waiting and the display
        // state are gone, the settings stay.
        FaultRunCase{
            "PowerCutAtTheStart",
            {"--keys", "5", "--power-cut", "0s+1ms"},
            {LCD, "0x3c", "1", "1", "Hi"},
            0,
            "",
            {"key buffer: empty\n", "power cuts: 1, 0 transactions while the power was off\n"},
            "Keys in buffer"},
        FaultRunCase{"SlowWithinTheTimeout",
                     {"--slow", "100%:1ms:0xA0"},
                     {LCD, "0x3c", "1", "1", "Hi"},
                     0,
                     "",
                     {display("Hi              ", "                "),
                      "slow replies: 3, 0 past the adapter's timeout (ETIMEDOUT)\n"}},
        FaultRunCase{"StuckBus",
                     {"--stuck", "0s+1000s", "--adapter-timeout", "1ms"},
                     {LCD, "0x3c", "1", "1", "Hi"},
                     2,
                     "Connection timed out",
                     {"stuck bus: "}}),
    ByName());

TEST(ZentakEmu, TuningMonitorPrintsNoReadingsFromAFailedRead) {
    // 1-3 version, 4 write 10, 5-20 averages: fail in the middle of them.
    const EmuRun run = emulate({"--fail-after", "12"}, {TUNE, "0x3c", "2"});
    EXPECT_EQ(run.result.out, "\nI2C address = 3c\nCount set to = 2\nFirmware Version 1.0\n");
    EXPECT_EQ(run.result.status, 2);
    EXPECT_EQ(run.result.err.rfind("Error: ", 0), 0u) << run.result.err;
}

TEST(ZentakEmu, AModuleAtAnotherAddressDoesNotAnswer) {
    const EmuRun run = emulate({"--address", "0x3d"}, {LCD, "0x3c", "1", "1", "Hi"});
    EXPECT_EQ(run.result.status, 2);
    EXPECT_NE(run.result.err.find("No such device or address"), std::string::npos)
        << run.result.err;
    EXPECT_NE(run.report.find("at 0x3d"), std::string::npos) << run.report;
    EXPECT_NE(run.report.find("to other addresses"), std::string::npos) << run.report;
}

TEST(ZentakEmu, StateCarriesFromOneRunToTheNext) {
    const std::string state = test_file("state");
    // The message writer takes the 4 out; the tuning monitor with count 0
    // takes no key, so the 9 stays in the buffer for the third run.
    EmuRun run = emulate({"--state", state, "--keys", "4"}, {LCD, "0x3c", "1", "2", "First"});
    ASSERT_EQ(run.result.status, 0);
    EXPECT_EQ(run.result.out, banner + "\nKeys in buffer \n 4");
    run = emulate({"--state", state, "--keys", "9"}, {TUNE, "0x3c", "0"});
    ASSERT_EQ(run.result.status, 0);
    EXPECT_NE(run.report.find(display(" First          ", blank)), std::string::npos) << run.report;
    EXPECT_NE(run.report.find("key buffer: 9"), std::string::npos) << run.report;
    run = emulate({"--state", state}, {LCD, "0x3c", "2", "1", "Next"});
    EXPECT_EQ(run.result.out, banner + "\nKeys in buffer \n 9");
    EXPECT_NE(run.report.find(display(blank, "Next" + std::string(12, ' '))), std::string::npos)
        << run.report;
    // One module's file as it always was.
    EXPECT_EQ(read_file(state).rfind("zentak-emulated-module 1\nddram0 ", 0), 0u);
}

// Several modules keep each its own state in one file, under its bus and
// address; a run that serves only some of them keeps the others' as they were.
TEST(ZentakEmu, StateOfSeveralModulesKeepsEachOne) {
    const std::string state = test_file("state");
    const std::vector<std::string> two{"--address", "0x3c", "--address", "0x3d", "--state", state};
    EmuRun run =
        emulate(two, {"/bin/sh", "-c", "\"$1\" 0x3c 1 1 One; \"$1\" 0x3d 1 1 Two", "sh", LCD});
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(read_file(state).rfind("zentak-emulated-modules 1\nmodule 1 0x3c\n", 0), 0u);
    run = emulate({"--address", "0x3d", "--state", state}, {LCD, "0x3d", "2", "1", "Three"});
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_NE(read_file(state).find("\nmodule 1 0x3c\n"), std::string::npos) << "0x3c's lost";
    run = emulate(two, {TUNE, "0x3c", "0"});
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_NE(run.report.find("at 0x3c ---\n" + display("One" + std::string(13, ' '), blank)),
              std::string::npos)
        << run.report;
    EXPECT_NE(run.report.find("at 0x3d ---\n" + display(blank, "Three" + std::string(11, ' '))),
              std::string::npos)
        << run.report;
}

TEST(ZentakEmu, TheSnapshotOfSeveralModulesDrawsEachDisplay) {
    const std::string svg = test_file("several.svg"), png = test_file("several.png");
    const EmuRun run = emulate({"--address", "0x3c", "--address", "0x3d", "--snapshot", svg},
                               {LCD, "0x3d", "2", "3", "Hello"});
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    const std::string drawn = read_file(svg);
    // The H's top left dot in the second panel (the first stays blank).
    const size_t second = drawn.find("<g transform=\"translate(0 186)\">");
    ASSERT_NE(second, std::string::npos) << drawn;
    const std::string h = "<rect x=\"80\" y=\"67\" width=\"4\" height=\"4\" fill=\"#1f2b12\"/>";
    EXPECT_GT(drawn.find(h), second);
    EXPECT_EQ(drawn.find("fill=\"#1f2b12\""), drawn.find(h) + h.find("fill="))
        << "a lit dot on the first panel";
    EXPECT_EQ(rendered_size(svg, png), (std::pair<unsigned, unsigned>{492, 316}));
}

TEST(ZentakEmu, PassesTheProgramsStreamsAndStatusThrough) {
    const EmuRun run = emulate({}, {"/bin/sh", "-c", "echo out; echo err >&2; exit 7"});
    EXPECT_EQ(run.result.out, "out\n");
    EXPECT_EQ(run.result.err, "err\n");
    EXPECT_EQ(run.result.status, 7);
    EXPECT_NE(run.report.find("transactions: 0\n"), std::string::npos) << run.report;
    EXPECT_NE(run.report.find("warning: the program made no transaction on the emulated bus. A "
                              "statically linked or setuid program cannot be served"),
              std::string::npos)
        << run.report;
    EXPECT_NE(run.report.find("/dev/i2c-1.\n"), std::string::npos) << "nothing seen of /bin/sh";
}

// umockdev notes failed opens of its paths too and aborts the program once
// its table of about 50 is full: a daemon retrying a missing device (the
// bridge waiting for keyd's input device every 5 s) died after minutes.
TEST(ZentakEmu, AProgramSurvivesManyFailedOpensOfAMissingDevice) {
    const EmuRun run = emulate(
        {}, {"/bin/sh", "-c",
             "i=0; while [ $i -lt 120 ]; do { true < /dev/input/zentak-none; } 2>/dev/null; "
             "i=$((i+1)); done; echo tried $i"});
    EXPECT_EQ(run.result.out, "tried 120\n");
    EXPECT_EQ(run.result.status, 0) << run.result.err;
}

TEST(ZentakEmu, AStaticProgramIsNamedAsOneThatCannotBeServed) {
    // ldconfig is linked statically wherever glibc is.
    const EmuRun run = emulate({}, {"/sbin/ldconfig", "--version"});
    EXPECT_EQ(run.result.status, 0);
    EXPECT_NE(run.report.find("nor one that opens another bus than /dev/i2c-1: /sbin/ldconfig is "
                              "statically linked.\n"),
              std::string::npos)
        << run.report;
}

TEST(ZentakEmu, OptionsAreExplainedAndMistakesRefused) {
    const RunResult help = run_program(EMU, {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char *option :
         {"--address", "--keys", "--readings", "--firmware", "--id", "--fail-after", "--state",
          "--report", "--touch", "--live", "--snapshot", "--state-log", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    const RunResult version = run_program(EMU, {"--version"});
    EXPECT_EQ(version.out, "zentak_emu " ZENTAK_VERSION "\n");
    EXPECT_EQ(version.status, 0);
    const RunResult missing = run_program(EMU, {"--", "/no/such/program"});
    EXPECT_EQ(missing.status, 127);
}

struct MistakeCase : NamedCase {
    std::vector<std::string> args;
};

class Mistakes : public testing::TestWithParam<MistakeCase> {};

TEST_P(Mistakes, AreRefusedWithStatus125) {
    const RunResult r = run_program(EMU, GetParam().args);
    EXPECT_EQ(r.status, 125);
    EXPECT_EQ(r.err.rfind("zentak_emu: ", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Options, Mistakes,
    testing::Values(MistakeCase{"KeyCodeZero", {"--keys", "0", "--", "/bin/true"}},
                    MistakeCase{"KeyTimeNoTime", {"--keys", "5@soon", "--", "/bin/true"}},
                    MistakeCase{"AddressPast7Bits", {"--address", "0x78", "--", "/bin/true"}},
                    MistakeCase{"NineReadings",
                                {"--readings", "1,2,3,4,5,6,7,8,9", "--", "/bin/true"}},
                    MistakeCase{"FirmwareWithoutMinor", {"--firmware", "1", "--", "/bin/true"}},
                    MistakeCase{"TouchOfChannelNine", {"--touch", "9@1s", "--", "/bin/true"}},
                    MistakeCase{"TouchWithoutTime", {"--touch", "3", "--", "/bin/true"}},
                    MistakeCase{"TouchOfNoLength", {"--touch", "3@1s+0s", "--", "/bin/true"}},
                    MistakeCase{"NoiseOfChannelNine", {"--noise", "9:3", "--", "/bin/true"}},
                    MistakeCase{"NegativeNoise", {"--noise", "-1", "--", "/bin/true"}},
                    MistakeCase{"DriftNotANumber", {"--drift", "2:lots", "--", "/bin/true"}},
                    MistakeCase{"StrengthNotWhole", {"--strength", "5:1.5", "--", "/bin/true"}},
                    MistakeCase{"CrosstalkPastAll", {"--crosstalk", "101", "--", "/bin/true"}},
                    MistakeCase{"SeedNotANumber", {"--seed", "x", "--", "/bin/true"}},
                    MistakeCase{"NoProgram", {"--keys", "5"}}),
    ByName());

TEST(ZentakEmu, VersionAndIdAreWhatTheModuleReports) {
    const EmuRun run =
        emulate({"--firmware", "2.10", "--id", "0x4207"}, {LCD, "0x3c", "1", "1", ""});
    EXPECT_EQ(run.result.out, "\nI2C address = 3c\nFirmware Version 2.10\n");
    // No tool prints the ID: ask for it as i2c-tools would (0xA1, then the
    // two bytes of the reply).
    const EmuRun id = emulate({"--id", "0x4207"},
                              {"/bin/sh", "-c",
                               "PATH=$PATH:/usr/sbin; i2cset -y 1 0x3c 0xa1 && i2cget -y 1 0x3c && "
                               "i2cget -y 1 0x3c"});
    EXPECT_EQ(id.result.out, "0x42\n0x07\n") << id.result.err;
    EXPECT_EQ(id.result.status, 0);
}

}  // namespace
