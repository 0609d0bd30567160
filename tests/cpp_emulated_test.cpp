// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// zentak::Module in a program under zentak_emu, on the real bus provider: its
// results, what the module holds afterwards, and a module that stops
// answering raised as std::system_error.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/cases.h"
#include "tests/support/emulate.h"
#include "tests/support/key_drain_cases.h"

namespace {

struct EmulatedCase : NamedCase {
    std::vector<std::string> options;  // zentak_emu's
    std::string step;
    std::string out;
    int status;
    std::vector<std::string> report_has;
};

class EmulatedModule : public testing::TestWithParam<EmulatedCase> {};

TEST_P(EmulatedModule, StepGivesItsResultOrTheBusError) {
    const EmulatedCase &c = GetParam();
    const EmuRun run = emulate(c.options, {PROBE, c.step});
    const RunResult &r = run.result;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
    const std::string &shown = run.report;
    for (const std::string &part : c.report_has)
        EXPECT_NE(shown.find(part), std::string::npos) << part << "\nin\n" << shown;
}

const std::string enxio = "No such device or address";

INSTANTIATE_TEST_SUITE_P(
    Probe, EmulatedModule,
    testing::Values(
        EmulatedCase{"Version", {"--firmware", "2.10"}, "version", "2.10\n", 0, {}},
        EmulatedCase{
            "VersionUnanswered",
            {"--fail-after", "1"},
            "version",
            "errno 6: zentak: version() on the module at 0x3c on /dev/i2c-1: " + enxio + "\n",
            2,
            {}},
        // The version command goes through, its second reply does not.
        EmulatedCase{
            "VersionLastReadUnanswered",
            {"--fail-after", "3"},
            "version",
            "errno 6: zentak: version() on the module at 0x3c on /dev/i2c-1: " + enxio + "\n",
            2,
            {}},
        EmulatedCase{"Averages",
                     {"--readings", "512,498,505"},
                     "averages",
                     "512 498 505 505 505 505 505 505 \n",
                     0,
                     {}},
        EmulatedCase{"ScreenHeldAndShown",
                     {},
                     "screen",
                     "written\n",
                     0,
                     {"|Hello           |\n|  World         |", "pauses: all long enough"}},
        // Clear and the first text go through; the second text fails.
        EmulatedCase{
            "ScreenUnansweredMidway",
            {"--fail-after", "8"},
            "screen",
            "errno 6: zentak: write() on the module at 0x3c on /dev/i2c-1: " + enxio + "\n",
            2,
            {"|Hello           |"}},
        EmulatedCase{"DestructorClosesTheDescriptor", {}, "closes", "descriptor closed\n", 0, {}}),
    ByName());

// The one table of key drains, through zentak::Module::take_keys: each code
// handed out as it is taken, a failure thrown after them.
class KeyDrain : public testing::TestWithParam<KeyDrainCase> {};

TEST_P(KeyDrain, HandsOutWhatItTookAndThrowsTheFailure) {
    const KeyDrainCase &c = GetParam();
    const EmuRun run = emulate(c.emu, {PROBE, "keys"});
    const RunResult &r = run.result;
    std::string handed;
    for (const int code : c.handed) handed += std::to_string(code) + "\n";
    if (c.error == 0) {
        EXPECT_EQ(r.out, handed);
    } else {
        const std::string thrown = "errno " + std::to_string(c.error) +
                                   ": zentak: take_keys() on the module at 0x3c on /dev/i2c-1: ";
        EXPECT_EQ(r.out.substr(0, handed.size() + thrown.size()), handed + thrown);
    }
    EXPECT_EQ(r.status, c.error == 0 ? 0 : 2);
    EXPECT_NE(run.report.find("key buffer:" + c.left + "\n"), std::string::npos) << run.report;
}

INSTANTIATE_TEST_SUITE_P(Table, KeyDrain, testing::ValuesIn(key_drain::load(KEY_DRAIN_CASES)),
                         ByName());

}  // namespace
