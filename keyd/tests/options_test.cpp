// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// zentak_keyd's command line: values taken as given, every mistake refused
// with the option it is about.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "keyd/options.h"
#include "tests/support/cases.h"

namespace {

// Checks how parse_options turns an argument list into Options or into one exact error message.
// Tests go through the parse helper, which builds an argv like the one main receives and returns
// the verdict, the options and the error together. Good command lines are checked field by field,
// while mistakes stand in a table with their full message, put together from shared endings.
// Limits are tried on both sides, with the last accepted value in one test and the first refused
// one in the table.
struct Parsed {
    bool ok;
    keyd::Options options;
    std::string error;
};

// The list is taken by value because argv needs writable strings that this function owns. They are
// gone when it returns, so the Options handed back must not point into argv.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "zentak_keyd");
    std::vector<char *> argv;
    // The program's name has to be in args before this loop: inserting later could move the
    // strings and leave these pointers dangling.
    for (std::string &a : args) argv.push_back(a.data());
    // As in main, argv ends with a null pointer that the count does not include; args.size() is
    // therefore the right argc.
    argv.push_back(nullptr);
    Parsed p{false, {}, ""};
    p.ok = keyd::parse_options(static_cast<int>(args.size()), argv.data(), p.options, p.error);
    return p;
}

TEST(Options, DefaultsWithoutArguments) {
    const Parsed p = parse({});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.bus, "");
    EXPECT_EQ(p.options.address, 0x3c);
    EXPECT_EQ(p.options.interval_ms, 50u);
    EXPECT_EQ(p.options.keymap_file, "");
    EXPECT_EQ(p.options.name, "zentak keypad");
    EXPECT_FALSE(p.options.dry_run);
}

TEST(Options, EveryOptionInShortLongAndEqualsForms) {
    // The value stands in the next argument or behind an equals sign, and a value in the next
    // argument may contain a space.
    const Parsed p = parse({"-b", "3", "--address=0x3d", "--interval", "20", "--keymap=k.map",
                            "--name", "front panel", "--dry-run"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.bus, "3");
    EXPECT_EQ(p.options.address, 0x3d);
    EXPECT_EQ(p.options.interval_ms, 20u);
    EXPECT_EQ(p.options.keymap_file, "k.map");
    EXPECT_EQ(p.options.name, "front panel");
    EXPECT_TRUE(p.options.dry_run);

    // 61 is 0x3d in decimal, so both notations of an address are covered, and 30000 is the longest
    // interval accepted.
    const Parsed q = parse({"--bus=/dev/i2c-7", "-a", "61", "--interval=30000"});
    ASSERT_TRUE(q.ok) << q.error;
    EXPECT_EQ(q.options.bus, "/dev/i2c-7");
    EXPECT_EQ(q.options.address, 61);
    EXPECT_EQ(q.options.interval_ms, 30000u);
}

TEST(Options, HelpAndVersionWinOverWhatFollows) {
    // Each of the other arguments would be a mistake by itself: --bogus is unknown, and address 1
    // is below 0x03. Only the flag is checked here, not the verdict or the error.
    EXPECT_TRUE(parse({"--help", "--bogus"}).options.help);
    EXPECT_TRUE(parse({"-h"}).options.help);
    EXPECT_TRUE(parse({"--version", "-a", "1"}).options.version);
}

// args leaves out the program's name, which parse puts in front.
struct Mistake : NamedCase {
    std::vector<std::string> args;
    std::string error;
};

class OptionMistake : public testing::TestWithParam<Mistake> {};

TEST_P(OptionMistake, IsRefusedNamingTheOption) {
    const Parsed p = parse(GetParam().args);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.error, GetParam().error);
}

// These endings are joined to the option and value in the table. Some start in the middle of a
// quotation: not_a_number begins with the closing double quote, so the table entry has to supply
// the opening one.
const std::string hint = " (zentak_keyd --help lists the options)";
const std::string out_of_range = ": the chip address is out of range (0x03-0x77)";
const std::string not_a_number =
    "\": the chip address is not a number; give 0x03 to 0x77 (decimal, 0x hex or 0 octal)";
const std::string interval = " is out of range; it takes 1 to 30000";
// A template unit's instance gives bus, address and a name of its own; a
// --name wherever it stands stays the name.
TEST(Options, InstanceNamesBusAddressAndDevice) {
    // The loop deduces one element type from the braced list, so each row must be a tuple of the
    // same types. The part after the dash is hex without a prefix: 12-27 means bus 12 and address
    // 0x27, which is 39. The two door rows differ only in order and must give the same name.
    for (const auto &[args, bus, address, device] :
         {std::tuple{std::vector<std::string>{"--instance", "1-3c"}, "1", 0x3c,
                     "zentak keypad 1-3c"},
          std::tuple{std::vector<std::string>{"--instance=12-27"}, "12", 0x27,
                     "zentak keypad 12-27"},
          std::tuple{std::vector<std::string>{"--name", "door", "--instance", "3-3d"}, "3", 0x3d,
                     "door"},
          std::tuple{std::vector<std::string>{"--instance", "3-3d", "--name", "door"}, "3", 0x3d,
                     "door"}}) {
        const Parsed p = parse(args);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.options.bus, bus);
        EXPECT_EQ(p.options.address, address);
        EXPECT_EQ(p.options.name, device);
    }
}

const std::string name = "--name: an input device's name has 1 to 79 bytes";
// Begins with the closing single quote; the table entry supplies the opening one and the rejected
// text.
const std::string instance_form =
    "' is not BUS-ADDR, a bus number and the address in two lower-case hex digits, e.g. 1-3c";

// Numbers are tried one step outside their range: 2 and 0x78 for the address, 0 and 30001 for the
// interval. Twenty nines do not fit a 64-bit integer, yet must be reported as out of range, not as
// no number. Address errors say -a even when --address was given. An instance with address 78 gets
// the message about its form, not the one about the range. For -dx only the first unknown letter
// is named.
INSTANTIATE_TEST_SUITE_P(
    Options, OptionMistake,
    testing::Values(
        Mistake{"AddressTooHigh", {"-a", "0x78"}, "-a 0x78" + out_of_range},
        Mistake{"AddressTooLow", {"-a", "2"}, "-a 2" + out_of_range},
        Mistake{"AddressWithTrailingSpace", {"-a", "0x3c "}, "-a \"0x3c " + not_a_number},
        Mistake{"AddressEmpty", {"-a", ""}, "-a \"" + not_a_number},
        Mistake{"AddressBeyondLong",
                {"--address=99999999999999999999"},
                "-a 99999999999999999999" + out_of_range},
        Mistake{"IntervalZero", {"--interval", "0"}, "--interval 0" + interval},
        Mistake{"IntervalTooLong", {"--interval", "30001"}, "--interval 30001" + interval},
        Mistake{"IntervalNegative", {"--interval", "-5"}, "--interval -5" + interval},
        Mistake{"IntervalWithUnit",
                {"--interval", "5ms"},
                "--interval \"5ms\" is not a number; give it in decimal, as 0x hex or as 0 octal"},
        Mistake{"BusEmpty", {"-b", ""}, "-b needs a bus: a number N for /dev/i2c-N, or a path"},
        Mistake{"NameEmpty", {"--name="}, name},
        Mistake{"NameTooLong", {"--name", std::string(80, 'x')}, name},
        Mistake{"InstanceWithoutBus", {"--instance", "3c"}, "--instance: '3c" + instance_form},
        Mistake{"InstanceAddressPast7Bits",
                {"--instance", "1-78"},
                "--instance: '1-78" + instance_form},
        Mistake{
            "InstanceWithPrefix", {"--instance", "1-0x3c"}, "--instance: '1-0x3c" + instance_form},
        Mistake{"InstanceUpperCase", {"--instance", "1-3C"}, "--instance: '1-3C" + instance_form},
        Mistake{"InstanceBusNotANumber",
                {"--instance", "i2c-1-3c"},
                "--instance: 'i2c-1-3c" + instance_form},
        Mistake{"IntervalWithoutValue", {"--interval"}, "--interval needs a value" + hint},
        Mistake{"ShortWithoutValue", {"-a"}, "-a needs a value" + hint},
        Mistake{"LongWithoutValue", {"--bus"}, "--bus needs a value" + hint},
        Mistake{"UnknownLong", {"--bogus"}, "unknown option --bogus" + hint},
        Mistake{"UnknownLongWithValue", {"--bogus=1"}, "unknown option --bogus" + hint},
        Mistake{"UnknownShort", {"-x"}, "unknown option -x" + hint},
        Mistake{"UnknownShortInAGroup", {"--dry-run", "-dx"}, "unknown option -d" + hint},
        Mistake{"FlagWithValue", {"--dry-run=yes"}, "--dry-run takes no value" + hint},
        Mistake{"Operand", {"0x3c"}, "'0x3c' is not an option" + hint}),
    ByName());

TEST(Options, LongestNameIsKept) {
    // 79 bytes is the longest name accepted; the table above refuses 80. The full size must come
    // back, so a name at the limit may not be cut short.
    const Parsed p = parse({"--name", std::string(79, 'n')});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.name.size(), 79u);
}

}  // namespace
