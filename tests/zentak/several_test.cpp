// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The zentak command on several modules at once (-a LIST, --all) under
// zentak_emu with two or three modules: each module's result under its
// address, a module that does not answer not stopping the others, the
// worst status, and the commands that take one module refusing a list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/cases.h"
#include "tests/support/emulate.h"

namespace {

// Each row of the table at the end becomes one emulator run: the test puts "zentak" before the
// row's arguments, hands them to emulate with the row's bus layout, and compares standard output,
// standard error and exit status in full. Pieces of the report then show what each module holds
// afterwards. Texts that several rows expect come from helpers that put in an address or the step
// that failed, so a change to the program's wording is made in one place. The rows share no state
// file, so none depends on another having run.
const std::vector<std::string> two_modules{"--address", "0x3c", "--address", "0x3d"};
// This adds 0x3e, the address that is absent from two_modules. Rows that need a silent module list
// 0x3e with two_modules; rows where it must answer use this one.
const std::vector<std::string> three_modules{"--address", "0x3c",      "--address",
                                             "0x3d",      "--address", "0x3e"};

// The %s is a mark for no_answer to replace, not a printf format. The address stands here twice:
// as the prefix that a run over several modules gives each result, and inside the message itself.
const std::string no_answer_at_0x3e =
    "0x3e: Error: no answer from the module at 0x3e while %s: No such device or address; check "
    "the wiring, the power and the address (zentak detect lists what answers)\n";

// Works on a copy, so the template keeps its mark for the next caller. For example, "clearing the
// display" gives "... from the module at 0x3e while clearing the display: No such device ...". The
// template must keep its %s: without it find returns npos and replace throws std::out_of_range.
std::string no_answer(const std::string &doing) {
    std::string text = no_answer_at_0x3e;
    text.replace(text.find("%s"), 2, doing);
    return text;
}

const std::string rules_refuse =
    "keypad settings: hyst 10 is not below trigger 5, so a touched key never lets go; set hyst "
    "below the trigger, e.g. zentak set hyst=0. Nothing was written; --force writes it anyway\n";

// Builds the eleven lines that info prints for one module with the emulator's default settings.
// Two calls joined give the output for two modules, in the order in which the command lists them.
std::string info_under(const std::string &address) {
    std::string text;
    // The address line has its label and padding but no value, because the value differs by
    // module. The other ten lines are the same for both modules, so they stand here complete.
    for (const char *line :
         {"address           ", "firmware version  1.0", "device ID         0x2d01",
          "trigger           100", "hyst              10", "keyPtr            0",
          "keySize           8", "debounce          3", "repeat            500",
          "timebase          10", "defaultBL         128"}) {
        text += address + ": " + line;
        // The comparison goes through std::string because two const char pointers would compare by
        // place, not by text. With 0x3d the line becomes "0x3d: address           0x3d". The label
        // here must match the one in the list space for space.
        if (std::string(line) == "address           ") text += address;
        text += "\n";
    }
    return text;
}

// One row of the table. The first initializer, the test's name, goes to the NamedCase base, and
// the rest follow in the order declared here, so moving a field means changing every row.
struct SeveralCase : NamedCase {
    std::vector<std::string> emu;
    std::vector<std::string> args;  // after "zentak"
    // Both are compared whole, so an empty string demands that the stream stays empty.
    std::string out, err;
    // The rows expect 0 when every module did its work, 1 when the command line is refused, and 2
    // when a module does not answer or the bus cannot be opened.
    int status;
    // The empty default lets a row end at its status when the report does not matter.
    std::vector<std::string> shown = {};  // what the report must hold
};

class Several : public testing::TestWithParam<SeveralCase> {};

// The checks are EXPECT, not ASSERT, so one run shows a wrong status together with the output that
// explains it.
TEST_P(Several, ReportsEachModule) {
    const SeveralCase &c = GetParam();
    std::vector<std::string> program{"zentak"};
    program.insert(program.end(), c.args.begin(), c.args.end());
    const EmuRun run = emulate(c.emu, program);
    EXPECT_EQ(run.result.out, c.out);
    EXPECT_EQ(run.result.err, c.err);
    EXPECT_EQ(run.result.status, c.status);
    // Each piece is searched from the start of the report, so the order of the pieces is not
    // checked. A piece that must belong to one module therefore carries that module's "at 0x3c
    // ---" heading.
    for (const std::string &s : c.shown) EXPECT_NE(run.report.find(s), std::string::npos) << s;
}

const std::string usage_for_one =
    " works on one module; a list of addresses is for print, clear, backlight, info and set (give "
    "-a ADDRESS)\n";

INSTANTIATE_TEST_SUITE_P(
    Emulated, Several,
    testing::Values(
        SeveralCase{"InfoGoesOnPastAModuleThatDoesNotAnswer",
                    two_modules,
                    {"-a", "0x3c,0x3e,0x3d", "info"},
                    info_under("0x3c") + info_under("0x3d"),
                    no_answer("reading the firmware version"),
                    2},
        SeveralCase{"InfoJsonIsOneArray",
                    two_modules,
                    {"info", "--json", "-a", "0x3e,0x3d"},
                    "[\n  {\n    \"address\": 62,\n    \"error\": \"no answer from the module at "
                    "0x3e while reading the firmware version: No such device or address; check "
                    "the wiring, the power and the address (zentak detect lists what answers)\"\n"
                    "  },\n  {\n    \"address\": 61,\n    \"version\": \"1.0\",\n    \"id\": "
                    "11521,\n    \"settings\": {\n      \"trigger\": 100,\n      \"hyst\": 10,\n"
                    "      \"keyPtr\": 0,\n      \"keySize\": 8,\n      \"debounce\": 3,\n      "
                    "\"repeat\": 500,\n      \"timebase\": 10,\n      \"defaultBL\": 128\n    },\n"
                    "    \"bus\": {\n      \"failures\": {\n        \"transient\": 0,\n        "
                    "\"no_answer\": 0,\n        \"adapter_gone\": 0,\n        \"not_i2c\": 0,\n"
                    "        \"busy\": 0,\n        \"access\": 0,\n        \"usage\": 0,\n        "
                    "\"other\": 0\n      },\n      \"retries\": 0,\n      \"recovered\": 0,\n"
                    "      \"retry\": 2\n    }\n"
                    "  }\n]\n",
                    no_answer("reading the firmware version"),
                    2},
        SeveralCase{"PrintOnEveryModuleOfTheBus",
                    three_modules,
                    {"--all", "print", "--row", "2", "Door"},
                    "0x3c: ok\n0x3d: ok\n0x3e: ok\n",
                    "",
                    0,
                    {"at 0x3c ---\n|                |\n|Door            |",
                     "at 0x3d ---\n|                |\n|Door            |",
                     "at 0x3e ---\n|                |\n|Door            |"}},
        SeveralCase{"PrintWarnsOnceForAll",
                    two_modules,
                    {"-a", "0x3d,0x3c", "print", "A€"},
                    "0x3d: ok\n0x3c: ok\n",
                    "Warning: the display has no character for U+20AC (€); it shows \"?\"\n",
                    0,
                    {"at 0x3c ---\n|A? ", "at 0x3d ---\n|A? "}},
        SeveralCase{"BacklightOnTheListedOnly",
                    three_modules,
                    {"-a", "0x3c,0x3e", "backlight", "7"},
                    "0x3c: ok\n0x3e: ok\n",
                    "",
                    0,
                    {"at 0x3c ---\n|                |\n|                |\ndisplay on, cursor "
                     "off, blink off; entry increment; display shift 0; address counter DDRAM "
                     "0x00\nbacklight 7,",
                     "at 0x3d ---\n|                |\n|                |\ndisplay on, cursor "
                     "off, blink off; entry increment; display shift 0; address counter DDRAM "
                     "0x00\nbacklight 128,",
                     "at 0x3e ---\n|                |\n|                |\ndisplay on, cursor "
                     "off, blink off; entry increment; display shift 0; address counter DDRAM "
                     "0x00\nbacklight 7,"}},
        SeveralCase{"ClearWithTheMissingOneLast",
                    two_modules,
                    {"-a", "0x3c,0x3d,0x3e", "clear"},
                    "0x3c: ok\n0x3d: ok\n",
                    no_answer("clearing the display"),
                    2},
        SeveralCase{"AllOnABusThatIsNotThere",
                    two_modules,
                    {"-b", "3", "--all", "clear"},
                    "",
                    "Error: cannot open the I2C bus /dev/i2c-3 for modules: No such file or "
                    "directory; the buses here are: 1 (-b N chooses one)\n",
                    2},
        SeveralCase{"AllOnTheNamedBusOnly",
                    {"--bus", "1", "--address", "0x3c", "--bus", "2", "--address", "0x3d"},
                    {"-b", "2", "clear", "--all"},
                    "0x3d: ok\n",
                    "",
                    0},
        SeveralCase{"OneAddressStaysAsItWas", two_modules, {"-a", "0x3d", "clear"}, "", "", 0},
        SeveralCase{"ABadValueStopsBeforeAnyModule",
                    two_modules,
                    {"-a", "0x3c,0x3d", "backlight", "256"},
                    "",
                    "Error: backlight 256 is out of range; it takes 0 to 255\n",
                    1,
                    {"at 0x3c ---\n|                |\n|                |\ndisplay on, cursor "
                     "off, blink off; entry increment; display shift 0; address counter DDRAM "
                     "0x00\nbacklight 128,",
                     "transactions: 0"}},
        SeveralCase{"AListForKeys",
                    two_modules,
                    {"-a", "0x3c,0x3d", "keys"},
                    "",
                    "Error: keys" + usage_for_one,
                    1},
        SeveralCase{"AListAfterTheCommand",
                    two_modules,
                    {"charmap", "-a", "60,61"},
                    "",
                    "Error: charmap" + usage_for_one,
                    1},
        SeveralCase{"AllForGet",
                    two_modules,
                    {"--all", "get", "trigger"},
                    "",
                    "Error: get works on one module; --all is for print, clear, backlight, info "
                    "and set (give -a ADDRESS)\n",
                    1},
        // A fleet tuned alike: each module checked, written and read back on
        // its own line; one that does not answer is said and the rest go on.
        SeveralCase{"SetOnEveryModuleReadsEachBack",
                    three_modules,
                    {"--all", "set", "trigger=120", "hyst=20"},
                    "0x3c: trigger=120 hyst=20 (read back)\n0x3d: trigger=120 hyst=20 (read "
                    "back)\n0x3e: trigger=120 hyst=20 (read back)\n",
                    "",
                    0,
                    {"trigger 120, hyst 20"}},
        SeveralCase{"SetGoesOnPastAModuleThatDoesNotAnswer",
                    two_modules,
                    {"-a", "0x3c,0x3e,0x3d", "set", "trigger=120"},
                    "0x3c: trigger=120 (read back)\n0x3d: trigger=120 (read back)\n",
                    no_answer("reading the keypad settings (nothing was written)"),
                    2},
        SeveralCase{"SetRefusedByItsRulesOnEachModule",
                    two_modules,
                    {"-a", "0x3c,0x3d", "set", "trigger=5"},
                    "",
                    "0x3c: Error: " + rules_refuse + "0x3d: Error: " + rules_refuse,
                    1},
        // Commands that only read take the one module on the bus when no
        // address is given; with two they say which answer.
        SeveralCase{"ReadingWithoutAnAddressWhereTwoAnswer",
                    two_modules,
                    {"info"},
                    "",
                    "Error: no module address, and 2 zentak modules answer on /dev/i2c-1 (0x3c, "
                    "0x3d): give -a ADDRESS or set ZENTAK_ADDRESS\n",
                    1},
        SeveralCase{"AnAddressTwice",
                    two_modules,
                    {"-a", "0x3c,60", "clear"},
                    "",
                    "Error: -a 0x3c,60: 0x3c is given twice\n",
                    1},
        SeveralCase{"AnEmptyItem",
                    two_modules,
                    {"-a", "0x3c,,0x3d", "clear"},
                    "",
                    "Error: -a 0x3c,,0x3d: an address is missing; give them as 0x3c,0x3d\n",
                    1},
        SeveralCase{"AnItemOutOfRange",
                    two_modules,
                    {"-a", "0x3c,0x78", "clear"},
                    "",
                    "Error: -a 0x78: the chip address is out of range (0x03-0x77)\n",
                    1}),
    ByName());

}  // namespace
