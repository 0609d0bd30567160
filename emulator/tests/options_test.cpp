// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// zentak_emu's command line: what each form sets, what it refuses, and that
// the usage text and the man page name the same options.
#include "emulator/options.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/cases.h"

namespace {

struct Parsed {
    bool ok = false;
    emu::Options options;
    std::string error;
};

// Builds the argument list that main would get. The program name goes in before any pointer is
// taken, because inserting moves the strings. The closing null is not counted in the argument
// count. The pointers lead into args, which lives until the return, so they hold for the whole
// call.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "zentak_emu");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Parsed p;
    p.ok = emu::parse_options(static_cast<int>(args.size()), argv.data(), p.options, p.error);
    return p;
}

using Program = std::vector<std::string>;

// Both command lines say the same, with the two spellings swapped between the options, so each of
// the three is parsed in both ways against one set of expectations.
TEST(EmuOptions, ValuesComeSeparateOrAfterAnEqualsSign) {
    for (const auto &args : {Program{"--address", "0x3d", "--bus=3", "--keys", "5,7@1.2s", "--",
                                     "prog", "--keys", "9"},
                             Program{"--address=0x3d", "--bus", "3", "--keys=5,7@1.2s", "--",
                                     "prog", "--keys", "9"}}) {
        const Parsed p = parse(args);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.options.address, 0x3d);
        EXPECT_EQ(p.options.bus_number, 3);
        EXPECT_EQ(p.options.keys, std::vector<uint8_t>{5});
        ASSERT_EQ(p.options.timed_keys.size(), 1u);
        EXPECT_EQ(p.options.timed_keys[0].code, 7);
        EXPECT_EQ(p.options.timed_keys[0].at, emu::ms(1200));
        // What follows -- is the program's, options or not.
        EXPECT_EQ(p.options.program, (Program{"prog", "--keys", "9"}));
    }
}

// One long command line sets the options together, so a value that landed in another option's
// field would show up here.
TEST(EmuOptions, EveryValueOptionLandsInItsField) {
    const Parsed p =
        parse({"--readings", "1,2/3",  "--touch",      "3@1s+500ms", "--firmware", "2.10",
               "--id",       "0x4207", "--fail-after", "12",         "--outage",   "2s+300ms,5s+1s",
               "--state",    "s",      "--report",     "r",          "--snapshot", "p.svg",
               "--live",     "--rom",  "A02",          "--",         "prog"});
    ASSERT_TRUE(p.ok) << p.error;
    const emu::Options &o = p.options;
    // Both are optional values and are dereferenced below, so the test has to stop here if either
    // is unset.
    ASSERT_TRUE(o.averages && o.deltas);
    // The slash parts averages from deltas, and the last number given reaches to channel 8: 1,2
    // leaves 1 in the first channel and 2 in the last, and the single 3 is also the last delta.
    EXPECT_EQ((*o.averages)[0], 1);
    EXPECT_EQ((*o.averages)[7], 2);
    EXPECT_EQ((*o.deltas)[7], 3);
    ASSERT_EQ(o.touches.size(), 1u);
    EXPECT_EQ(o.touches[0].channel, 3);
    EXPECT_EQ(o.touches[0].length, emu::ms(500));
    // Two numbers with a dot between, not a decimal fraction: 2.10 is 2 and 10.
    EXPECT_EQ(o.firmware, (std::array<uint8_t, 2>{2, 10}));
    EXPECT_EQ(o.id, 0x4207);
    EXPECT_EQ(o.fail_after, 12u);
    ASSERT_EQ(o.outages.size(), 2u);
    // An outage is written as its start, a plus sign and its length.
    EXPECT_EQ(o.outages[0].from, emu::ms(2000));
    EXPECT_EQ(o.outages[0].length, emu::ms(300));
    EXPECT_EQ(o.outages[1].from, emu::ms(5000));
    EXPECT_EQ(o.state_file, "s");
    EXPECT_EQ(o.report_file, "r");
    EXPECT_EQ(o.snapshot_file, "p.svg");
    EXPECT_TRUE(o.live);
    // The ROM's name is given in capitals here and must be recognised.
    EXPECT_EQ(o.rom, zentak::rom::Rom::a02);
    EXPECT_FALSE(o.help || o.version);
}

TEST(EmuOptions, FaultsLandInTheirRules) {
    const Parsed p = parse({"--errors", "eio:1%,enxio:0.005:read:3", "--errors",
                            "etimedout:100%:0xA0:write:before", "--power-cut", "10s+200ms",
                            "--slow", "2%:80ms:3", "--stuck", "5s+1s,7s+500ms", "--adapter-timeout",
                            "25ms", "--seed", "9", "--", "prog"});
    ASSERT_TRUE(p.ok) << p.error;
    const emu::Faults &f = p.options.faults;
    ASSERT_EQ(f.errors.size(), 3u);
    EXPECT_EQ(f.errors[0].error, EIO);
    EXPECT_DOUBLE_EQ(f.errors[0].rate, 0.01);
    EXPECT_EQ(f.errors[0].command, -1);
    EXPECT_EQ(f.errors[0].half, emu::Half::any);
    EXPECT_TRUE(f.errors[0].taken);
    EXPECT_EQ(f.errors[1].error, ENXIO);
    EXPECT_DOUBLE_EQ(f.errors[1].rate, 0.005);
    EXPECT_EQ(f.errors[1].command, 3);
    EXPECT_EQ(f.errors[1].half, emu::Half::read);
    EXPECT_FALSE(f.errors[1].taken);  // no acknowledge: the module saw nothing
    EXPECT_EQ(f.errors[2].error, ETIMEDOUT);
    EXPECT_EQ(f.errors[2].command, 0xA0);
    EXPECT_EQ(f.errors[2].half, emu::Half::write);
    EXPECT_FALSE(f.errors[2].taken);
    ASSERT_EQ(f.power_cuts.size(), 1u);
    EXPECT_EQ(f.power_cuts[0].from, emu::ms(10000));
    EXPECT_EQ(f.power_cuts[0].length, emu::ms(200));
    EXPECT_DOUBLE_EQ(f.slow.rate, 0.02);
    EXPECT_EQ(f.slow.stretch, emu::ms(80));
    EXPECT_EQ(f.slow.command, 3);
    ASSERT_EQ(f.stuck.size(), 2u);
    EXPECT_EQ(f.stuck[1].from, emu::ms(7000));
    EXPECT_EQ(f.adapter_timeout, emu::ms(25));
    EXPECT_EQ(f.seed, 9u);
}

// What one module should end up with: its place, and the input that was meant for it. For touches
// the number is enough to tell which module got them.
struct PlacedModule {
    int bus;
    uint8_t address;
    std::vector<uint8_t> keys;  // its waiting keys
    size_t touches;
};

struct PlacingCase : NamedCase {
    Program args;
    std::vector<PlacedModule> modules;  // the first one's input in the old fields
};

class EmuOptionsPlacing : public testing::TestWithParam<PlacingCase> {};

// The first module's keys and touches are found in the options themselves, those of the others in
// their entry of modules. The order of the entries matters, since they are compared index by
// index.
TEST_P(EmuOptionsPlacing, PutsEachModuleOnItsBusWithItsOwnInput) {
    Program args = GetParam().args;
    // Without a program the parser refuses the line, so each case gets one here and lists just the
    // options it is about.
    args.insert(args.end(), {"--", "prog"});
    const Parsed p = parse(args);
    ASSERT_TRUE(p.ok) << p.error;
    const std::vector<PlacedModule> &want = GetParam().modules;
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(p.options.modules.size(), want.size());
    EXPECT_EQ(p.options.bus_number, want[0].bus);
    EXPECT_EQ(p.options.address, want[0].address);
    EXPECT_EQ(p.options.keys, want[0].keys);
    EXPECT_EQ(p.options.touches.size(), want[0].touches);
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        const emu::Options::Placed &m = p.options.modules[i];
        EXPECT_EQ(m.bus, want[i].bus);
        EXPECT_EQ(m.address, want[i].address);
        // The first module's input was compared above, in the fields of the options themselves.
        if (i == 0) continue;
        EXPECT_EQ(m.input.keys, want[i].keys);
        EXPECT_EQ(m.input.touches.size(), want[i].touches);
    }
}

// An address before the first --bus holds for each bus; one after a --bus belongs to that bus, and
// a bus left without any gets 0x3c. Input goes to the first module unless a prefix names another,
// as address or as bus and address: 3:0x27:4 is key 4 for 0x27 on bus 3, needed there because 0x27
// is on both buses. In the last case 0x3e is on one bus alone, so 0x3e:8 is enough.
INSTANTIATE_TEST_SUITE_P(
    Modules, EmuOptionsPlacing,
    testing::Values(PlacingCase{"OneByDefault", {}, {{1, 0x3c, {}, 0}}},
                    PlacingCase{"AddressBeforeItsOnlyBus",
                                {"--address", "0x3d", "--bus", "3", "--keys", "5"},
                                {{3, 0x3d, {5}, 0}}},
                    PlacingCase{"TwoOnOneBusKeysAimed",
                                {"--address", "0x3c", "--address", "0x3d", "--keys", "0x3d:5,6",
                                 "--keys", "7", "--touch", "0x3d:2@1s"},
                                {{1, 0x3c, {7}, 0}, {1, 0x3d, {5, 6}, 1}}},
                    PlacingCase{"KeysAimedAtTheFirstModule",
                                {"--address", "0x3c", "--address", "0x3d", "--keys", "0x3c:9"},
                                {{1, 0x3c, {9}, 0}, {1, 0x3d, {}, 0}}},
                    PlacingCase{"TwoBusesTheDefaultAddressOnEach",
                                {"--bus", "1", "--bus", "3"},
                                {{1, 0x3c, {}, 0}, {3, 0x3c, {}, 0}}},
                    PlacingCase{
                        "AddressesBeforeTheBusesAreOnEach",
                        {"--address", "0x27", "--bus", "1", "--bus", "3", "--keys", "3:0x27:4"},
                        {{1, 0x27, {}, 0}, {3, 0x27, {4}, 0}}},
                    PlacingCase{"AddressAfterABusIsThatBussOwn",
                                {"--bus", "1", "--address", "0x3c", "--address", "0x3d", "--bus",
                                 "3", "--address", "0x3e", "--keys", "0x3e:8"},
                                {{1, 0x3c, {}, 0}, {1, 0x3d, {}, 0}, {3, 0x3e, {8}, 0}}}),
    ByName());

// Neither option needs a program after it. In the third line the address 0x99 after --help would
// be refused by itself, so the parser must accept the line on the strength of --help.
TEST(EmuOptions, HelpAndVersionNeedNoProgram) {
    for (const auto &[args, help] :
         {std::pair{Program{"--help"}, true}, std::pair{Program{"-h"}, true},
          std::pair{Program{"--keys", "5", "--help", "--address", "0x99"}, true},
          std::pair{Program{"--version"}, false}}) {
        const Parsed p = parse(args);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.options.help, help);
        // Exactly one of the two is set in each case.
        EXPECT_EQ(p.options.version, !help);
    }
}

struct RefusedCase : NamedCase {
    Program args;
    // It must not be empty: an empty text is found in any message, and the case would pass
    // whatever was said.
    std::string error;  // a part of the message
};

class EmuOptionsRefused : public testing::TestWithParam<RefusedCase> {};

// The message is searched for the expected part, so the wording around it may change without
// breaking the case. The refusal is checked apart from the message: both have to be there.
TEST_P(EmuOptionsRefused, WithAMessageNamingTheMistake) {
    const Parsed p = parse(GetParam().args);
    EXPECT_FALSE(p.ok);
    EXPECT_NE(p.error.find(GetParam().error), std::string::npos) << p.error;
}

INSTANTIATE_TEST_SUITE_P(
    Mistakes, EmuOptionsRefused,
    testing::Values(
        RefusedCase{"ProgramWithoutDashes", {"prog"}, "'prog' is not an option; put the program"},
        RefusedCase{"UnknownOption", {"--colour", "red", "--", "prog"}, "unknown option --colour"},
        RefusedCase{"ValueMissing", {"--address"}, "--address needs a value"},
        RefusedCase{"FlagWithValue", {"--live=yes", "--", "prog"}, "--live"},
        RefusedCase{"AddressPast7Bits",
                    {"--address", "0x78", "--", "prog"},
                    "--address: '0x78' is not a 7-bit address from 0x03 to 0x77"},
        RefusedCase{"AddressEmpty", {"--address=", "--", "prog"}, "--address: ''"},
        RefusedCase{"BusPast255", {"--bus", "256", "--", "prog"}, "--bus: '256'"},
        RefusedCase{"IdPast16Bits", {"--id", "0x10000", "--", "prog"}, "--id: '0x10000'"},
        RefusedCase{
            "RomUnknown", {"--rom", "a01", "--", "prog"}, "--rom: 'a01' is no character ROM"},
        RefusedCase{"FailAfterZero", {"--fail-after", "0", "--", "prog"}, "--fail-after: '0'"},
        RefusedCase{"OutageWithoutDuration", {"--outage", "2s", "--", "prog"}, "--outage: '2s'"},
        RefusedCase{"OutageOfNoLength", {"--outage", "2s+0", "--", "prog"}, "--outage: '2s+0'"},
        RefusedCase{
            "ErrorOfNoKind", {"--errors", "ebusy:1%", "--", "prog"}, "--errors: 'ebusy:1%'"},
        RefusedCase{"ErrorWithoutRate", {"--errors", "eio", "--", "prog"}, "--errors: 'eio'"},
        RefusedCase{
            "ErrorRatePast100", {"--errors", "eio:101%", "--", "prog"}, "--errors: 'eio:101%'"},
        RefusedCase{"ErrorAimedAtNoCommand",
                    {"--errors", "eio:1%:256", "--", "prog"},
                    "--errors: 'eio:1%:256' is not KIND:RATE"},
        RefusedCase{
            "PowerCutWithoutDuration", {"--power-cut", "2s", "--", "prog"}, "--power-cut: '2s'"},
        RefusedCase{"SlowWithoutRate", {"--slow", "80ms", "--", "prog"}, "--slow: '80ms'"},
        RefusedCase{"StuckOfNoLength", {"--stuck", "1s+0", "--", "prog"}, "--stuck: '1s+0'"},
        RefusedCase{"AdapterTimeoutZero",
                    {"--adapter-timeout", "0", "--", "prog"},
                    "--adapter-timeout: '0'"},
        RefusedCase{"KeyCodeZero", {"--keys", "0", "--", "prog"}, "--keys: '0'"},
        RefusedCase{"ReportIsSnapshot",
                    {"--report", "x", "--snapshot", "x", "--", "prog"},
                    "--report and --snapshot name the same file"},
        RefusedCase{"StateIsSnapshot",
                    {"--snapshot", "s", "--state", "s", "--", "prog"},
                    "--state and --snapshot name the same file"},
        RefusedCase{"StateIsReportByAnotherName",
                    {"--state", "./s", "--report", "s", "--", "prog"},
                    "--state and --report name the same file"},
        RefusedCase{"StateLogIsReport",
                    {"--state-log", "l", "--report", "./l", "--", "prog"},
                    "--report and --state-log name the same file"},
        RefusedCase{"NoProgram", {"--keys", "5"}, "no program to run"},
        RefusedCase{"SameAddressTwiceOnABus",
                    {"--address", "0x3d", "--address", "0x3d", "--", "prog"},
                    "--address 0x3d is given twice on /dev/i2c-1"},
        RefusedCase{
            "SameBusTwice", {"--bus", "2", "--bus", "2", "--", "prog"}, "--bus 2 is given twice"},
        RefusedCase{"KeysForNoModule",
                    {"--address", "0x3c", "--keys", "0x3d:5", "--", "prog"},
                    "--keys: no module at 0x3d is served"},
        RefusedCase{"TouchForAnAddressOnTwoBuses",
                    {"--bus", "1", "--bus", "3", "--touch", "0x3c:1@1s", "--", "prog"},
                    "--touch: 0x3c is on several buses"},
        RefusedCase{"KeysForABadAddress",
                    {"--keys", "0x99:5", "--", "prog"},
                    "--keys: '0x99:' does not name a module"},
        RefusedCase{"NothingAfterDashes", {"--"}, "no program to run"}),
    ByName());

// The long options a text names: "--name" followed by whether a value
// follows it in that text.
std::set<std::string> options_in_usage(const std::string &usage) {
    // A set drops the order and any repetition, so the two texts may list their options
    // differently and still agree.
    std::set<std::string> names;
    // An option line starts with exactly two spaces and perhaps a short form; deeper indented text
    // does not match. A capital letter after the name stands for a value, so a line of the form "
    // --bus N" gives "bus=" and one of the form "  -h, --help" gives "help".
    const std::regex option(R"(^  (?:-\w, )?--([a-z-]+)( [A-Z])?)");
    std::istringstream lines(usage);
    std::smatch m;
    for (std::string line; std::getline(lines, line);)
        if (std::regex_search(line, m, option))
            names.insert(m[1].str() + (m[2].length() ? "=" : ""));
    return names;
}

std::set<std::string> options_in_man_page(const std::string &page) {
    std::set<std::string> names;
    // The search for the next section starts one character on, or it would find the OPTIONS
    // heading again. If OPTIONS is the last section, to is npos and the substr below runs to the
    // end of the page.
    const size_t from = page.find("\n.SH OPTIONS\n"), to = page.find("\n.SH ", from + 1);
    EXPECT_NE(from, std::string::npos) << "no OPTIONS section";
    std::istringstream lines(page.substr(from, to - from));
    // An entry is a .TP line followed by its tag: .B for a flag, .BI for one
    // with a value.
    const std::regex tag(R"(^\.(BI?|BR) (?:\\-\w ", " )?\\-\\-([a-z\\-]+))");
    std::smatch m;
    // Says whether the line before was .TP. Bold text elsewhere in the section has the same macros
    // as a tag, and must not be taken for an option.
    bool after_tp = false;
    for (std::string line; std::getline(lines, line);) {
        if (after_tp && std::regex_search(line, m, tag)) {
            // The page writes its hyphens as \-, so fail\-after has to become fail-after before it
            // can equal the name in the usage text.
            std::string name = std::regex_replace(m[2].str(), std::regex(R"(\\-)"), "-");
            names.insert(name + (m[1] == "BI" ? "=" : ""));
        }
        // Set after the check, so that it speaks of the previous line when the next one is looked
        // at.
        after_tp = line == ".TP";
    }
    return names;
}

TEST(EmuOptions, UsageAndManPageNameTheSameOptions) {
    // The path is joined to the source directory at compile time, so the page is found whatever
    // directory the test runs in.
    std::ifstream in(ZENTAK_SOURCE_DIR "/docs/zentak_emu.1");
    std::ostringstream page;
    page << in.rdbuf();
    const std::set<std::string> usage = options_in_usage(emu::usage());
    // Guards the pattern itself: if it no longer fitted the usage text, the comparison below would
    // blame the man page. The three names cover an option with a value, a flag, and a flag with a
    // short form.
    EXPECT_TRUE(usage.count("address=") && usage.count("live") && usage.count("help"))
        << "the usage text's option lines were not recognised";
    EXPECT_EQ(usage, options_in_man_page(page.str()));
}

}  // namespace
