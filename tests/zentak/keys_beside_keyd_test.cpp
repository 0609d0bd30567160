// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The command and zentak_keyd on one emulated module, with keys arriving:
// one of them takes the keys at a time, the other is told who has them, and
// every key reaches exactly one of them, in order.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/emulate.h"

namespace {

#ifdef KEYD
constexpr const char *keyd = KEYD;
#else
// The empty fallback lets the file compile without keyd; SetUp looks for it and skips.
constexpr const char *keyd = "";
#endif

// The codes of the key lines a program printed: "0.312 5" (the command) or
// "code 5: KEY_5 press" (keyd's --dry-run).
std::vector<int> codes_in(const std::string &text) {
    // Group 1 catches the command's form and group 2 keyd's, so "0.312 5" and "code 5: KEY_5
    // press" both give 5. Multiline makes ^ and $ hold at each line, so notices and errors mixed
    // into the same output are passed over.
    static const std::regex line(R"((?:^\d+\.\d+ (\d+)$)|(?:^code (\d+): \S+ press$))",
                                 std::regex::multiline);
    std::vector<int> codes;
    // Exactly one of the two groups takes part in a match, so std::stoi gets digits and not an
    // empty string.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line);
         it != std::sregex_iterator(); ++it)
        codes.push_back(std::stoi((*it)[1].matched ? (*it)[1].str() : (*it)[2].str()));
    return codes;
}

// Each test calls run() first, which sets the folder that output() then reads from. The assertions
// work on those files, because the programs' own streams are redirected there and only the echoed
// statuses reach r.result.out.
class KeysBesideKeyd : public testing::Test {
  protected:
    // A skip in SetUp keeps the test body from running, so no script starts with an empty $KEYD.
    void SetUp() override {
        if (*keyd == '\0') GTEST_SKIP() << "zentak_keyd is not built (ZENTAK_KEYD=OFF)";
    }
    // sh -c script under the emulator, with $KEYD, $ZENTAK and $OUT (a folder).
    EmuRun run(const std::vector<std::string> &options, const std::string &script) {
        // A folder left by an earlier run is accepted and not emptied; the > redirections in the
        // scripts truncate the files they write.
        out_ = test_file("out");
        std::filesystem::create_directories(out_);
        // The script is a single argument, so it names the programs through the environment:
        // emulate() replaces only a word that is exactly "zentak".
        return emulate(options, {"/bin/sh", "-c", script},
                       {std::string("KEYD=") + keyd, std::string("ZENTAK=") + ZENTAK,
                        std::string("ZENTAK_LCD=") + ZENTAK_LCD,
                        std::string("ZENTAK_TUNE=") + ZENTAK_TUNE, "OUT=" + out_});
    }
    std::string output(const std::string &name) { return read_file(out_ + "/" + name); }

  private:
    std::string out_;
};

// The watch starts first and lasts 1.1 s, so keys 1 to 3 (up to 0.7 s) fall within it and 4 to 6
// (from 1.6 s) after it. The 1.3 s sleep then keeps keyd running until about 2.4 s, past the last
// key at 2.0 s. Changing one of these times means checking the others.
TEST_F(KeysBesideKeyd, KeydStartedDuringAWatchWaitsForItAndTakesOverWithNoKeyLostOrDoubled) {
    const EmuRun r = run({"--keys", "1@0.3s,2@0.5s,3@0.7s,4@1.6s,5@1.8s,6@2.0s"},
                         R"($ZENTAK -a 0x3c keys --watch --timeout 1.1 > $OUT/watch 2>&1 &
                            w=$!; sleep 0.1
                            $KEYD --dry-run --interval 10 > $OUT/keyd 2> $OUT/keyd.err & k=$!
                            wait $w; echo "watch $?"; sleep 1.3; kill -INT $k; wait $k
                            echo "keyd $?")");
    // A shell without job control starts background commands with SIGINT ignored, so keyd's status
    // 0 depends on it handling that signal itself.
    EXPECT_EQ(r.result.out, "watch 0\nkeyd 0\n") << r.result.err;
    // Whole lists are compared, so a lost, doubled or swapped key fails here or in keyd's list
    // below.
    EXPECT_EQ(codes_in(output("watch")), (std::vector<int>{1, 2, 3})) << output("watch");
    EXPECT_EQ(codes_in(output("keyd")), (std::vector<int>{4, 5, 6})) << output("keyd");
    const std::string log = output("keyd.err");
    // The pid differs from run to run, and with no anchor at the end keyd may log more after these
    // two notices.
    EXPECT_TRUE(std::regex_search(
        log, std::regex("^Notice: the keys of the module at 0x3c on /dev/i2c-1 are read by "
                        "zentak \\(pid \\d+\\); waiting until it lets them go\n"
                        "Notice: the keys of the module at 0x3c on /dev/i2c-1 are free now\n")))
        << log;
    // No code may be left in the module that neither program took.
    EXPECT_NE(r.report.find("key buffer: empty"), std::string::npos) << r.report;
}

// The 0.2 s sleep gives keyd time to take the keys before the first command asks for them.
TEST_F(KeysBesideKeyd, WithKeydRunningTheCommandIsToldWhoReadsTheKeysAndKeydGetsThemAll) {
    const EmuRun r = run({"--keys", "5@0.4s,6@0.6s,7@0.8s"},
                         R"($KEYD --dry-run --interval 10 > $OUT/keyd 2>/dev/null & k=$!
                            sleep 0.2
                            $ZENTAK -a 0x3c keys --watch --timeout 1 > $OUT/watch 2>&1
                            echo "watch $?"
                            $ZENTAK -a 0x3c keys > $OUT/keys 2>&1; echo "keys $?"
                            $ZENTAK -a 0x3c doctor > $OUT/doctor 2>&1
                            $ZENTAK -a 0x3c monitor --count 2 > $OUT/monitor 2> $OUT/monitor.err
                            echo "monitor $?"
                            sleep 0.8; kill -INT $k; wait $k; echo "keyd $?")");
    // Only --watch, which can do nothing without the keys, ends with 2; plain keys and monitor
    // print a note and end with 0. The status of doctor is not echoed.
    EXPECT_EQ(r.result.out, "watch 2\nkeys 0\nmonitor 0\nkeyd 0\n") << r.result.err;
    // This is a piece of a regular expression, hence the escaped parentheses around the pid.
    const std::string holder =
        "the keys of 0x3c on /dev/i2c-1 are read by zentak_keyd \\(pid \\d+\\)";
    // keyd --dry-run makes no input device, so there is nothing to read instead.
    EXPECT_TRUE(std::regex_match(output("watch"),
                                 std::regex("Error: " + holder +
                                            "; stop it to read them here "
                                            "\\(/dev/input/by-zentak/i2c-1-3c: No such file or "
                                            "directory\\)\n")))
        << output("watch");
    // The file holds both streams and must match as a whole, so a printed key code would fail this
    // too.
    EXPECT_TRUE(std::regex_match(output("keys"),
                                 std::regex("Note: " + holder + "; stop it to read them here\n")))
        << output("keys");
    // A search, since doctor may print other lines first; the closing $ makes these three the
    // last.
    EXPECT_TRUE(std::regex_search(
        output("doctor"),
        std::regex("keys: read by zentak_keyd \\(pid \\d+\\)\nkey device: none \\(no "
                   "/dev/input/by-zentak/i2c-1-3c\\), so only that program gets the keys\n"
                   "character ROM: [^\n]*\n$")))
        << output("doctor");
    // The monitor shows the readings, no keys, and says once why.
    EXPECT_TRUE(std::regex_match(output("monitor.err"),
                                 std::regex("Note: " + holder + "; stop it to read them here\n")))
        << output("monitor.err");
    // Reaching the second of two samples shows that the monitor carried on without the keys.
    EXPECT_NE(output("monitor").find("sample 2 "), std::string::npos) << output("monitor");
    EXPECT_EQ(codes_in(output("keyd")), (std::vector<int>{5, 6, 7})) << output("keyd");
}

// The module's record under /run/lock may be written by any member of the
// bus device's group: cut short, made longer or overwritten while keyd polls
// and other programs come and go, it stops no one.
TEST_F(KeysBesideKeyd, ARecordCutShortLengthenedOrOverwrittenStopsNoProgram) {
    const EmuRun r = run({"--keys", "5@0.3s,6@0.8s,7@1.3s"},
                         R"($KEYD --dry-run --interval 10 > $OUT/keyd 2>/dev/null & k=$!
                            sleep 0.2
                            dev=$(stat -L -c %d /dev/i2c-1); dev=$(printf %x $dev)
                            rec=/run/lock/zentak.$dev.$(stat -L -c %i /dev/i2c-1)
                            test -f $rec && echo "record kept"
                            for round in 1 2; do
                              truncate -s 0 $rec; sleep 0.1
                              $ZENTAK -a 0x3c print cut; echo "print $?"
                              truncate -s 1000000 $rec; sleep 0.1
                              $ZENTAK -a 0x3c print longer; echo "print $?"
                              head -c 4096 /dev/urandom > $rec; sleep 0.1
                              $ZENTAK -a 0x3c print noise; echo "print $?"
                            done
                            sleep 0.3; kill -INT $k; wait $k; echo "keyd $?")");
    EXPECT_EQ(r.result.out,
              "record kept\nprint 0\nprint 0\nprint 0\nprint 0\nprint 0\nprint 0\nkeyd 0\n")
        << r.result.err;
    EXPECT_EQ(codes_in(output("keyd")), (std::vector<int>{5, 6, 7})) << output("keyd");
    EXPECT_NE(r.report.find("|noise           |"), std::string::npos) << r.report;
}

TEST_F(KeysBesideKeyd, TheMessageWriterListsNoKeysKeydReadsAndEndsWell) {
    // The final wait lets keyd finish writing its file before the test reads it.
    const EmuRun r = run({"--keys", "5,6@0.6s"},
                         R"($KEYD --dry-run --interval 10 > $OUT/keyd 2>/dev/null &
                            k=$!; sleep 0.3
                            $ZENTAK_LCD 0x3c 1 1 Hello > $OUT/lcd 2> $OUT/lcd.err
                            echo "lcd $?"
                            $ZENTAK_TUNE 0x3c 2 > $OUT/tune 2> $OUT/tune.err
                            echo "tune $?"; kill -INT $k; wait $k)");
    EXPECT_EQ(r.result.out, "lcd 0\ntune 0\n") << r.result.err;
    // The tuning monitor shows its readings, no key, and says once why; it
    // clears no key buffer that keyd reads from.
    EXPECT_EQ(output("tune").find("Decoded"), std::string::npos) << output("tune");
    // Readings must still appear, so an empty output cannot pass the check above.
    EXPECT_NE(output("tune").find(" 500  500  500"), std::string::npos) << output("tune");
    EXPECT_TRUE(std::regex_match(
        output("tune.err"), std::regex("Note: the keys of 0x3c on /dev/i2c-1 are read by "
                                       "zentak_keyd \\(pid \\d+\\); stop it to read them here\n")))
        << output("tune.err");
    // Comparing the whole output leaves no room for a list of keys.
    EXPECT_EQ(output("lcd"), "\nI2C address = 3c\nFirmware Version 1.0\n");
    EXPECT_TRUE(std::regex_match(
        output("lcd.err"), std::regex("Note: the keys of 0x3c on /dev/i2c-1 are read by "
                                      "zentak_keyd \\(pid \\d+\\); stop it to read them here\n")))
        << output("lcd.err");
    EXPECT_EQ(codes_in(output("keyd")), (std::vector<int>{5, 6}));
    // The text still reaches the display while keyd holds the keys; the row is padded to 16
    // characters, 5 letters and 11 spaces.
    EXPECT_NE(r.report.find("|Hello           |"), std::string::npos) << r.report;
}

}  // namespace
