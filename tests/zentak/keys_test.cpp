// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// zentak keys on the emulated module: the one table of key drains, and what
// --watch takes and ends with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/cases.h"
#include "tests/support/emulate.h"
#include "tests/support/key_drain_cases.h"

namespace {

class KeysCommand : public testing::TestWithParam<KeyDrainCase> {};

// Codes taken before a failure are shown (they are gone from the module);
// a buffer that never empties is another chip's reply, of which none is.
TEST_P(KeysCommand, PrintsWhatItTookAndEndsAsTheDrainDid) {
    const KeyDrainCase &c = GetParam();
    const EmuRun run = emulate(c.emu, {"zentak", "-a", "0x3c", "keys"});
    std::string printed;
    if (c.error != EPROTO)
        for (const int code : c.handed) printed += std::to_string(code) + "\n";
    EXPECT_EQ(run.result.out, printed);
    EXPECT_EQ(run.result.status, c.error == 0 ? 0 : 2);
    const std::string reason =
        c.error == 0        ? ""
        : c.error == EPROTO ? "Error: the module at 0x3c keeps giving key codes, more than the 255"
                            : "Error: no answer from the module at 0x3c while reading the key "
                              "buffer: No such device or address";
    EXPECT_EQ(run.result.err.substr(0, reason.size()), reason);
    if (c.error == 0) {
        EXPECT_EQ(run.result.err, "");
    }
    EXPECT_NE(run.report.find("key buffer:" + c.left + "\n"), std::string::npos) << run.report;
}

INSTANTIATE_TEST_SUITE_P(Table, KeysCommand, testing::ValuesIn(key_drain::load(KEY_DRAIN_CASES)),
                         ByName());

struct LostCase : NamedCase {
    std::vector<std::string> emu;
    bool lost;         // the module handed key 5 out and the command took it not
    std::string left;  // the key buffer afterwards
};

class KeysCommandLoss : public testing::TestWithParam<LostCase> {};

// A take that failed where the module may have handed the code out says so,
// whatever the class of the failure; one the module never saw does not.
TEST_P(KeysCommandLoss, SaysAKeyCodeThatMayBeLost) {
    const LostCase &c = GetParam();
    std::vector<std::string> emu = c.emu;
    emu.insert(emu.end(), {"--keys", "5"});
    const EmuRun run = emulate(emu, {"zentak", "-a", "0x3c", "keys"});
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.result.status, 2) << run.result.err;
    EXPECT_EQ(run.result.err.find("a key code may be lost") != std::string::npos, c.lost)
        << run.result.err;
    EXPECT_EQ(run.report.find("key codes lost: 1") != std::string::npos, c.lost) << run.report;
    EXPECT_NE(run.report.find("key buffer:" + c.left + "\n"), std::string::npos) << run.report;
}

INSTANTIATE_TEST_SUITE_P(
    Emulated, KeysCommandLoss,
    testing::Values(
        LostCase{"ReplyNotAcknowledged", {"--errors", "eremoteio:100%:read:3"}, true, " empty"},
        LostCase{"CommandNotAcknowledgedOnceTaken",
                 {"--errors", "eremoteio:100%:write:3"},
                 true,
                 " empty"},
        LostCase{"AddressNotAcknowledged", {"--errors", "enxio:100%:write:3:before"}, false, " 5"}),
    ByName());

struct WatchCase : NamedCase {
    std::vector<std::string> emu, args;
    size_t lines;  // codes printed
    int status;
    std::string left;  // the key buffer afterwards
};

class KeysWatch : public testing::TestWithParam<WatchCase> {};

TEST_P(KeysWatch, TakesOnlyWhatItShows) {
    const WatchCase &c = GetParam();
    std::vector<std::string> program{"zentak", "-a", "0x3c", "keys", "--watch"};
    program.insert(program.end(), c.args.begin(), c.args.end());
    const EmuRun run = emulate(c.emu, program);
    EXPECT_EQ(static_cast<size_t>(std::count(run.result.out.begin(), run.result.out.end(), '\n')),
              c.lines)
        << run.result.out;
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.status, c.status);
    EXPECT_NE(run.report.find("key buffer:" + c.left + "\n"), std::string::npos) << run.report;
}

INSTANTIATE_TEST_SUITE_P(
    Emulated, KeysWatch,
    testing::Values(
        WatchCase{"CountOneOfThreeLeavesTwo", {"--keys", "4,5,6"}, {"--count", "1"}, 1, 0, " 5 6"},
        WatchCase{"CountAllThree", {"--keys", "4,5,6"}, {"--count", "3"}, 3, 0, " empty"},
        // As read -t: the time ran out before the codes asked for.
        WatchCase{
            "TimeoutBeforeTheCount", {}, {"--count", "1", "--timeout", "0.2"}, 0, 4, " empty"},
        WatchCase{"TimeoutBeforeAllOfTheCount",
                  {"--keys", "4"},
                  {"--count", "2", "--timeout", "0.2"},
                  1,
                  4,
                  " empty"},
        // Without a count the timeout is the watch's planned end.
        WatchCase{"TimeoutWithoutACount", {"--keys", "4"}, {"--timeout", "0.2"}, 1, 0, " empty"}),
    ByName());

// A glitch of the bus or a short outage of the module is ridden through:
// every code comes once, in order, and the outage is said in one line.
// The errors hit the take's command before the module has it, so that no
// code is really lost and each must come.
TEST(KeysWatch, RidesThroughGlitchesAndAShortOutage) {
    for (const char *seed : {"1", "2", "3"}) {
        SCOPED_TRACE(seed);
        const EmuRun run =
            emulate({"--keys", "4,5@400ms,6@700ms", "--errors", "eio:5%:write:before", "--seed",
                     seed, "--outage", "200ms+400ms"},
                    {"zentak", "-a", "0x3c", "keys", "--watch", "--count", "3"});
        std::istringstream lines(run.result.out);
        std::string codes;
        double at = 0;
        unsigned code = 0;
        while (lines >> at >> code) codes += std::to_string(code) + " ";
        EXPECT_EQ(codes, "4 5 6 ") << run.result.out;
        EXPECT_EQ(run.result.status, 0) << run.result.err;
        // A take whose command failed may have cost a code (the bus cannot
        // tell whether the module took it; here it did not): said each time,
        // before the outage, in its line, and while it lasts.
        const std::string lost =
            "; a key code may be lost (the module handed it out, its reply did not arrive)";
        const auto line = [](std::initializer_list<std::string> parts) {
            std::string text;
            for (const std::string &part : parts) text += part;
            return text;
        };
        const std::string outage =
            "Warning: no answer from the module at 0x3c: No such device "
            "or address";
        const std::string trying = "; trying again at growing intervals, for up to 10 s\n";
        std::string err = run.result.err;
        for (const std::string &said :
             {line({"Warning: a bus error with the module at 0x3c (Input/output error)", lost,
                    "\n"}),
              line({"Warning: no answer from the module at 0x3c still", lost, "\n"})})
            for (size_t cut; (cut = err.find(said)) != std::string::npos;)
                err.erase(cut, said.size());
        EXPECT_TRUE(err == line({outage, trying}) || err == line({outage, lost, trying}))
            << run.result.err;
        EXPECT_NE(run.report.find("key buffer: empty\n"), std::string::npos) << run.report;
    }
}

// Replies lost after the module handed a code out: each code comes at most
// once, and each one lost is said, so that the codes shown and the losses
// said together account for every key pressed.
TEST(KeysWatch, SaysEachKeyCodeThatMayBeLost) {
    std::string keys;
    for (int n = 1; n <= 16; ++n) keys += std::to_string(n) + "@" + std::to_string(100 * n) + "ms,";
    keys.pop_back();
    unsigned lost_in_all = 0;
    for (const char *seed : {"1", "2", "3"}) {
        SCOPED_TRACE(seed);
        const EmuRun run = emulate({"--keys", keys, "--errors", "eio:20%:read:3", "--seed", seed},
                                   {"zentak", "-a", "0x3c", "keys", "--watch", "--timeout", "2"});
        std::istringstream lines(run.result.out);
        std::vector<unsigned> codes;
        double at = 0;
        unsigned code = 0;
        while (lines >> at >> code) codes.push_back(code);
        std::vector<unsigned> unique = codes;
        std::sort(unique.begin(), unique.end());
        EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end()) << run.result.out;
        size_t said = 0;
        for (size_t from = 0;
             (from = run.result.err.find("a key code may be lost", from)) != std::string::npos;
             ++from)
            ++said;
        unsigned lost = 0;
        const size_t line = run.report.find("key codes lost: ");
        if (line != std::string::npos) lost = std::stoul(run.report.substr(line + 16));
        lost_in_all += lost;
        // Codes still waiting are neither shown nor lost.
        const size_t buffer = run.report.find("key buffer: ");
        ASSERT_NE(buffer, std::string::npos) << run.report;
        std::istringstream left(
            run.report.substr(buffer + 12, run.report.find('\n', buffer) - buffer - 12));
        size_t waiting = 0;
        while (left >> code) ++waiting;
        EXPECT_EQ(codes.size() + lost + waiting, 16u) << run.result.out << run.report;
        EXPECT_GE(said, lost) << run.result.err;
        EXPECT_EQ(run.result.status, 0) << run.result.err;
    }
    EXPECT_GE(lost_in_all, 3u);  // else these seeds show nothing
}

}  // namespace
