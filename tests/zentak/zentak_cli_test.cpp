// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The zentak command end to end on the emulated module: what it prints, its
// status, and what the module holds afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/cases.h"
#include "tests/support/emulate.h"

namespace {

// Runs the command line program and compares what it prints and its exit status with fixed texts,
// then looks in the emulator's report for what the module was left with. Single runs are rows of
// the Command table; behaviour that needs an environment variable, a state file, timed keys or a
// CSV file has a test of its own. Tests with two runs pass the same state file to both, which
// carries the module's contents from one to the next. The Standalone rows bypass the emulator and
// start the program through a shell. This constant is the tail that the "no answer" messages
// share.
const std::string address_hint =
    "check the wiring, the power and the address (zentak detect lists what answers)";

// One row of the Command table. The first initializer names the test through NamedCase, and the
// others follow in the order of the fields, so a new field belongs at the end with a default.
struct CommandCase : NamedCase {
    // With no options the emulator offers one module at 0x3c on bus 1, as the first detect row
    // shows. That is why most rows leave this empty and pass "-a 0x3c".
    std::vector<std::string> emu;   // zentak_emu's options
    // Each element is one argument, so a text with spaces or line breaks needs no quoting.
    std::vector<std::string> args;  // after "zentak"
    // Both are compared whole. A warning on standard error therefore fails a row that leaves err
    // empty, even when the status is 0.
    std::string out, err;
    // The rows use 0 for success, which includes a print that only warned, 1 for a command line
    // that is refused, and 2 for a module or bus that fails.
    int status;
    // The text is searched as a substring, so it may span several lines or stop inside one. The
    // comma in "backlight 7," matters: without it, a backlight of 70 would match as well.
    std::string shown = "";  // a line the report must hold, when given
};

// Adds nothing to the gtest base; it exists to give the table and its test a common name and
// parameter type.
class Command : public testing::TestWithParam<CommandCase> {};

// zentak charmap's page with the codes 0xE0-0xEF, and its closing words.
const std::string charmap_page_14 =
    "page 14 of 15, codes 0xE0-0xEF:\n"
    "  E0  a00: αäβεμσρg  a02: àáâãäåæç\n"
    "  E8  a00: √⁻jˣ¢£ñö  a02: èéêëìíîï\n";
// Both single-page rows expect this text after the page, whichever ROM the emulated display has,
// because the printed page lists the characters of both ROMs; what differs is the display in the
// report. A page's number is the high digit of its codes, so 0x5C is on page 5, 0xE4 on page 14
// and 0xF7 on page 15.
const std::string charmap_end =
    "The display shows one of the two lines: where it shows the a02 one, give\n"
    "zentak --rom a02 or set ZENTAK_ROM=a02 (0x5C, 0xE4 and 0xF7 tell them apart\n"
    "best: pages 5, 14 and 15).\n";

// Shared body of all rows in the Command table. Failures do not stop it, so a wrong exit status is
// shown together with the error text that goes with it.
TEST_P(Command, PrintsAndEndsAsExpected) {
    const CommandCase &c = GetParam();
    // The program's name comes first, as in an argument vector; the row's arguments follow
    // unchanged.
    std::vector<std::string> program{"zentak"};
    program.insert(program.end(), c.args.begin(), c.args.end());
    const EmuRun run = emulate(c.emu, program);
    EXPECT_EQ(run.result.out, c.out);
    EXPECT_EQ(run.result.err, c.err);
    EXPECT_EQ(run.result.status, c.status);
    // A row without this text makes no claim about the module. The whole report is printed on
    // failure, since a missing substring alone would not tell what the module held instead.
    if (!c.shown.empty()) {
        EXPECT_NE(run.report.find(c.shown), std::string::npos) << run.report;
    }
}

// Version and device ID are those set by identity; the eight settings are the module's defaults.
// Labels are padded to 18 columns so that the values line up, and the comparison includes those
// spaces.
const std::string info_text =
    "address           0x3c\n"
    "firmware version  2.7\n"
    "device ID         0x4207\n"
    "trigger           100\n"
    "hyst              10\n"
    "keyPtr            0\n"
    "keySize           8\n"
    "debounce          3\n"
    "repeat            500\n"
    "timebase          10\n"
    "defaultBL         128\n";

const std::string info_json = R"({
  "address": 60,
  "version": "2.7",
  "id": 16903,
  "settings": {
    "trigger": 100,
    "hyst": 10,
    "keyPtr": 0,
    "keySize": 8,
    "debounce": 3,
    "repeat": 500,
    "timebase": 10,
    "defaultBL": 128
  },
  "bus": {
    "failures": {
      "transient": 0,
      "no_answer": 0,
      "adapter_gone": 0,
      "not_i2c": 0,
      "busy": 0,
      "access": 0,
      "usage": 0,
      "other": 0
    },
    "retries": 0,
    "recovered": 0,
    "retry": 2
  }
}
)";

// Gives the emulated module a version and an ID other than the emulator's defaults, 1.0 and
// 0x2d01, so that the rows show values read from the module. Rows that expect 2.7 and 0x4207 must
// pass these options.
const std::vector<std::string> identity{"--firmware", "2.7", "--id", "0x4207"};

INSTANTIATE_TEST_SUITE_P(
    Emulated, Command,
    testing::Values(
        CommandCase{"DetectOnlyReads",
                    {},
                    {"detect"},
                    "/dev/i2c-1:\n  0x3c  answers\nzentak detect -y tells which are zentak "
                    "modules (it writes a command to each)\n",
                    "",
                    0},
        CommandCase{"DetectWithYesIdentifies",
                    identity,
                    {"detect", "-y"},
                    "/dev/i2c-1:\n  0x3c  zentak module, firmware 2.7, device ID 0x4207\n",
                    "",
                    0},
        CommandCase{"DetectWithYesFindsEveryModuleOnEveryBus",
                    {"--bus", "1", "--address", "0x3c", "--address", "0x3d", "--bus", "3",
                     "--address", "0x27", "--firmware", "2.7", "--id", "0x4207"},
                    {"detect", "-y"},
                    "/dev/i2c-1:\n  0x3c  zentak module, firmware 2.7, device ID 0x4207\n"
                    "  0x3d  zentak module, firmware 2.7, device ID 0x4207\n"
                    "/dev/i2c-3:\n  0x27  zentak module, firmware 2.7, device ID 0x4207\n",
                    "",
                    0},
        CommandCase{"DetectJson",
                    identity,
                    {"--json", "detect", "--yes"},
                    "{\n  \"buses\": [\n    {\n      \"bus\": \"/dev/i2c-1\",\n      "
                    "\"addresses\": [\n        {\n          \"address\": 60,\n          "
                    "\"in_use\": false,\n          \"zentak\": true,\n          \"version\": "
                    "\"2.7\",\n          \"id\": 16903\n        }\n      ]\n    }\n  ]\n}\n",
                    "",
                    0},
        CommandCase{"DetectAtAnotherAddress",
                    {"--address", "0x21"},
                    {"detect"},
                    "/dev/i2c-1:\n  0x21  answers\nzentak detect -y tells which are zentak "
                    "modules (it writes a command to each)\n",
                    "",
                    0},
        CommandCase{"DetectNamedBusMissing",
                    {},
                    {"-b", "7", "detect"},
                    "/dev/i2c-7: cannot open: No such file or directory; the buses here are: 1 "
                    "(-b N chooses one)\n",
                    "",
                    2},
        CommandCase{"DetectOnADeviceThatIsNoAdapter",
                    {},
                    {"-b", "/dev/null", "detect"},
                    "/dev/null: cannot scan: Inappropriate ioctl for device; the bus device is "
                    "not an I2C adapter\n",
                    "",
                    2},
        CommandCase{"JsonOfACommandWithoutIt",
                    {},
                    {"-a", "0x3c", "--json", "monitor", "--count", "1"},
                    "",
                    "Error: monitor has no JSON output; --json is for detect, info, get, keys "
                    "and tune\n",
                    1},
        CommandCase{"JsonAfterACommandWithoutIt",
                    {},
                    {"-a", "0x3c", "print", "hi", "--json"},
                    "",
                    "Error: print has no JSON output; --json is for detect, info, get, keys and "
                    "tune\n",
                    1},
        CommandCase{"JsonOfDoctor",
                    {},
                    {"--json", "doctor"},
                    "",
                    "Error: doctor has no JSON output; --json is for detect, info, get, keys and "
                    "tune\n",
                    1},
        CommandCase{"Info", identity, {"-a", "0x3c", "info"}, info_text, "", 0},
        CommandCase{"InfoJson", identity, {"-a", "60", "--json", "info"}, info_json, "", 0},
        CommandCase{"GetInTheOrderAsked",
                    {},
                    {"-a", "0x3c", "get", "repeat", "trigger", "defaultBL"},
                    "500\n100\n128\n",
                    "",
                    0},
        // Settings reads are made again after a transient failure; with
        // the retry off the same seed fails the run.
        CommandCase{"ReadsGetPastTransientErrors",
                    {"--errors", "eio:3%", "--seed", "3"},
                    {"-a", "0x3c", "get", "trigger", "repeat", "hyst", "debounce"},
                    "100\n500\n10\n3\n",
                    "",
                    0},
        CommandCase{"ABusThatKeepsFailingHasItsOwnStatus",
                    {"--errors", "eio:100%"},
                    {"-a", "0x3c", "get", "trigger"},
                    "",
                    "Error: bus error (transient) with the module at 0x3c while reading the keypad "
                    "settings: Input/output error; check the wiring (short wires, pull-ups) and "
                    "the bus clock (zentak doctor)\n",
                    5},
        // Display bytes are never sent twice: one failure fails the print.
        CommandCase{"DisplayWritesAreNotRepeated",
                    {"--errors", "etimedout:100%:32"},
                    {"-a", "0x3c", "print", "Hi"},
                    "",
                    "Error: bus error (transient) with the module at 0x3c while writing to the "
                    "display: Connection timed out; check the wiring (short wires, pull-ups) and "
                    "the bus clock (zentak doctor)\n",
                    5},
        // A settings write is not repeated after EIO: what the module took
        // is not known, and the line says what to check.
        CommandCase{"ASettingsWriteOnAFailingBusSaysWhatToCheck",
                    {"--errors", "eio:100%:145"},
                    {"-a", "0x3c", "set", "hyst=12"},
                    "",
                    "Error: bus error (transient) with the module at 0x3c while writing hyst: "
                    "Input/output error; check the wiring (short wires, pull-ups) and the bus "
                    "clock (zentak doctor). Written: none; not written: none; hyst may be "
                    "written in part: check it (zentak get hyst)\n",
                    5},
        CommandCase{"GetJson",
                    {},
                    {"-a", "0x3c", "--json", "get", "hyst", "keySize"},
                    "{\n  \"hyst\": 10,\n  \"keySize\": 8\n}\n",
                    "",
                    0},
        CommandCase{"GetUnknownSetting",
                    {},
                    {"-a", "0x3c", "get", "threshold"},
                    "",
                    "Error: no setting \"threshold\"; the settings are trigger, hyst, keyPtr, "
                    "keySize, debounce, repeat, timebase, defaultBL (zentak help set says what "
                    "each is)\n",
                    1},
        CommandCase{"SetWritesAndReadsBack",
                    {},
                    {"-a", "0x3c", "set", "trigger=773", "repeat=0xffff", "hyst=7"},
                    "",
                    "",
                    0,
                    "keypad settings: trigger 773, hyst 7, keyPtr 0, keySize 8, debounce 3, "
                    "repeat 65535,"},
        // A wrong argument anywhere writes nothing, not even the ones before it.
        CommandCase{"SetSixteenBitOutOfRange",
                    {},
                    {"-a", "0x3c", "set", "hyst=5", "trigger=65536"},
                    "",
                    "Error: trigger 65536 is out of range; it takes 0 to 65535\n",
                    1,
                    "keypad settings: trigger 100, hyst 10,"},
        CommandCase{"SetEightBitOutOfRange",
                    {},
                    {"-a", "0x3c", "set", "debounce=256"},
                    "",
                    "Error: debounce 256 is out of range; it takes 0 to 255\n",
                    1},
        CommandCase{"SetNegative",
                    {},
                    {"-a", "0x3c", "set", "repeat=-1"},
                    "",
                    "Error: repeat -1 is out of range; it takes 0 to 65535\n",
                    1},
        CommandCase{"SetWithoutValue",
                    {},
                    {"-a", "0x3c", "set", "trigger"},
                    "",
                    "Error: \"trigger\" is no SETTING=VALUE, e.g. trigger=120\n",
                    1},
        CommandCase{"SetNotANumber",
                    {},
                    {"-a", "0x3c", "set", "timebase=fast"},
                    "",
                    "Error: timebase \"fast\" is not a number; give it in decimal, as 0x hex or "
                    "as 0 octal\n",
                    1},
        // Three settings: six transactions for trigger, three each for the
        // others, then the reads back; the module stops answering in each part.
        CommandCase{"SetFailsWhileWritingTheFirst",
                    {"--fail-after", "4"},
                    {"-a", "0x3c", "set", "trigger=200", "hyst=5", "keySize=8"},
                    "",
                    "Error: no answer from the module at 0x3c while writing trigger: No such "
                    "device or address; " +
                        address_hint +
                        ". Written: none; not written: hyst, keySize; trigger may be written in "
                        "part: check it (zentak get trigger)\n",
                    2,
                    "keypad settings: trigger 100, hyst 10,"},
        CommandCase{"SetFailsWhileWritingTheSecond",
                    {"--fail-after", "8"},
                    {"-a", "0x3c", "set", "trigger=200", "hyst=5", "keySize=8"},
                    "",
                    "Error: no answer from the module at 0x3c while writing hyst: No such "
                    "device or address; " +
                        address_hint +
                        ". Written: trigger; not written: keySize; hyst may be written in part: "
                        "check it (zentak get hyst)\n",
                    2,
                    "keypad settings: trigger 200, hyst 10, keyPtr 0, keySize 8,"},
        CommandCase{"SetFailsWhileReadingBack",
                    {"--fail-after", "14"},
                    {"-a", "0x3c", "set", "trigger=200", "hyst=5", "keySize=8"},
                    "",
                    "Error: no answer from the module at 0x3c while reading trigger back: No "
                    "such device or address; " +
                        address_hint + ". Written: trigger, hyst, keySize; read back: none\n",
                    2,
                    "keypad settings: trigger 200, hyst 5, keyPtr 0, keySize 8,"},
        // Before anything is written, set reads the hysteresis that a new
        // trigger must stay above.
        CommandCase{"SetFailsBeforeWriting",
                    {"--fail-after", "2"},
                    {"-a", "0x3c", "set", "trigger=200"},
                    "",
                    "Error: no answer from the module at 0x3c while reading the keypad settings "
                    "(nothing was written): No such device or address; " +
                        address_hint + "\n",
                    2,
                    "keypad settings: trigger 100,"},
        CommandCase{"SetTheSameSettingTwice",
                    {},
                    {"-a", "0x3c", "set", "trigger=1", "trigger=2"},
                    "",
                    "Error: trigger is given twice; give each setting once\n",
                    1,
                    "transactions: 0"},
        CommandCase{"SetTheSameSettingTwiceByBothNames",
                    {},
                    {"-a", "0x3c", "set", "keySize=4", "key_size=5"},
                    "",
                    "Error: keySize is given twice; give each setting once\n",
                    1,
                    "transactions: 0"},
        CommandCase{"SetRefusesWhatCannotWork",
                    {},
                    {"-a", "0x3c", "set", "trigger=5", "hyst=20"},
                    "",
                    "Error: keypad settings: hyst 20 is not below trigger 5, so a touched key "
                    "never lets go; set hyst below the trigger, e.g. zentak set hyst=0. Nothing "
                    "was written; --force writes it anyway\n",
                    1,
                    "transactions: 0"},
        // hyst alone, against the module's trigger of 100.
        CommandCase{"SetRefusesWhatCannotWorkWithTheModulesOwn",
                    {},
                    {"-a", "0x3c", "set", "hyst=150"},
                    "",
                    "Error: keypad settings: hyst 150 is not below trigger 100, so a touched key "
                    "never lets go; set hyst below the trigger, e.g. zentak set hyst=10. Nothing "
                    "was written; --force writes it anyway\n",
                    1,
                    "keypad settings: trigger 100, hyst 10,"},
        CommandCase{"SetForceWritesWhatCannotWork",
                    {},
                    {"-a", "0x3c", "set", "--force", "trigger=5", "hyst=20"},
                    "",
                    "",
                    0,
                    "keypad settings: trigger 5, hyst 20,"},
        CommandCase{"SetBySnakeCaseNames",
                    {},
                    {"-a", "0x3c", "set", "key_size=4", "default_bl=7"},
                    "",
                    "",
                    0,
                    "keySize 4, debounce 3, repeat 500, timebase 10, defaultBL 7"},
        CommandCase{"GetBySnakeCaseNames",
                    {},
                    {"-a", "0x3c", "get", "key_size", "key_ptr", "default_bl"},
                    "8\n0\n128\n",
                    "",
                    0},
        CommandCase{"GlobalOptionsAfterTheCommand",
                    identity,
                    {"info", "-a", "60", "--json"},
                    info_json,
                    "",
                    0},
        CommandCase{"GlobalOptionsAfterTheOperands",
                    {},
                    {"get", "trigger", "--json", "--address=0x3c"},
                    "{\n  \"trigger\": 100\n}\n",
                    "",
                    0},
        CommandCase{"NoAddressToWrite",
                    {},
                    {"clear"},
                    "",
                    "Error: no module address: give -a ADDRESS or set ZENTAK_ADDRESS (zentak "
                    "detect lists the modules on each bus)\n",
                    1},
        // A command that only reads takes the one module that answers, and
        // names it.
        CommandCase{"NoAddressToReadTakesTheOnlyModule",
                    {"--address", "0x3d"},
                    {"get", "trigger", "hyst"},
                    "100\n10\n",
                    "Note: no address given; 0x3d is the one zentak module that answers on "
                    "/dev/i2c-1\n",
                    0},

        CommandCase{"BadAddress",
                    {},
                    {"-a", "0x78", "info"},
                    "",
                    "Error: -a 0x78: the chip address is out of range (0x03-0x77)\n",
                    1},
        CommandCase{"NoModuleAtTheAddress",
                    {},
                    {"-a", "0x3d", "info"},
                    "",
                    "Error: no answer from the module at 0x3d while reading the firmware "
                    "version: No such device or address; " +
                        address_hint + "\n",
                    2},
        CommandCase{"NoSuchBus",
                    {},
                    {"-b", "/dev/i2c-9", "-a", "0x3c", "info"},
                    "",
                    "Error: cannot open the I2C bus /dev/i2c-9: No such file or directory; the "
                    "buses here are: 1 (-b N chooses one)\n",
                    2},
        CommandCase{"BusThatIsNoBus",
                    {},
                    {"-b", "i2c", "-a", "0x3c", "info"},
                    "",
                    "Error: -b i2c is no I2C bus: give its number (3 for /dev/i2c-3) or its "
                    "device path\n",
                    1},
        CommandCase{"KeysDrainsTheBuffer",
                    {"--keys", "5,200,17"},
                    {"-a", "0x3c", "keys"},
                    "5\n200\n17\n",
                    "",
                    0,
                    "key buffer: empty"},
        CommandCase{"KeysJson",
                    {"--keys", "5,200"},
                    {"-a", "0x3c", "--json", "keys"},
                    "{\"keys\":[5,200]}\n",
                    "",
                    0},
        CommandCase{"KeysEmpty", {}, {"-a", "0x3c", "--json", "keys"}, "{\"keys\":[]}\n", "", 0},
        CommandCase{"KeysCountWithoutWatch",
                    {},
                    {"-a", "0x3c", "keys", "--count", "2"},
                    "",
                    "Error: --count and --timeout go with --watch; zentak help keys\n",
                    1},
        CommandCase{"Backlight", {}, {"-a", "0x3c", "backlight", "7"}, "", "", 0, "backlight 7,"},
        CommandCase{"Contrast", {}, {"-a", "0x3c", "contrast", "0x20"}, "", "", 0, "contrast 32,"},
        CommandCase{"Mode", {}, {"-a", "0x3c", "mode", "3"}, "", "", 0, "mode 3\n"},
        CommandCase{"BacklightOutOfRange",
                    {},
                    {"-a", "0x3c", "backlight", "256"},
                    "",
                    "Error: backlight 256 is out of range; it takes 0 to 255\n",
                    1},
        CommandCase{"ContrastMissing",
                    {},
                    {"-a", "0x3c", "contrast"},
                    "",
                    "Error: contrast takes N; zentak help contrast\n",
                    1},
        CommandCase{"PrintTwoLines",
                    {},
                    {"-a", "0x3c", "print", "--column", "3", "Hello\nWorld"},
                    "",
                    "",
                    0,
                    "|  Hello         |\n|World           |\n"},
        CommandCase{"PrintAtRowTwo",
                    {},
                    {"-a", "0x3c", "print", "--row", "2", "--column", "16", "A"},
                    "",
                    "",
                    0,
                    "|                |\n|               A|\n"},
        // What does not fit is not sent, and said; never onto the other row.
        CommandCase{"PrintPastTheLastColumn",
                    {},
                    {"-a", "0x3c", "print", "--row", "2", "--column", "16", "AB"},
                    "",
                    "Warning: the text does not fit: the last 1 character is not shown (--wrap "
                    "continues on the next row)\n",
                    0,
                    "|                |\n|               A|\ndisplay on, cursor off, blink off; "
                    "entry increment; display shift 0; address counter DDRAM 0x50"},
        CommandCase{"PrintTooLongForTheRow",
                    {},
                    {"-a", "0x3c", "print", "This text is far too long for one row of sixteen"},
                    "",
                    "Warning: the text does not fit: the last 32 characters are not shown (--wrap "
                    "continues on the next row)\n",
                    0,
                    "|This text is far|\n|                |\n"},
        CommandCase{"PrintRowTwoDoesNotRunOntoRowOne",
                    {},
                    {"-a", "0x3c", "print", "--row", "2", std::string(52, 'x')},
                    "",
                    "Warning: the text does not fit: the last 36 characters are not shown (--wrap "
                    "continues on the next row)\n",
                    0,
                    "|                |\n|xxxxxxxxxxxxxxxx|\n"},
        // 18 transactions, as for sixteen characters: not 20,000 of 5 ms each.
        CommandCase{"PrintAHugeTextSendsOneRow",
                    {},
                    {"-a", "0x3c", "print", std::string(20000, 'y')},
                    "",
                    "Warning: the text does not fit: the last 19984 characters are not shown "
                    "(--wrap continues on the next row)\n",
                    0,
                    "|yyyyyyyyyyyyyyyy|\n|                |\ndisplay on, cursor off, blink off; "
                    "entry increment; display shift 0; address counter DDRAM 0x10\nbacklight 128, "
                    "contrast 40, mode 0\nkey buffer: empty\nkeypad settings: trigger 100, hyst "
                    "10, keyPtr 0, keySize 8, debounce 3, repeat 500, timebase 10, defaultBL "
                    "128\ntransactions: 18\n"},
        CommandCase{
            "PrintWrapped",
            {},
            {"-a", "0x3c", "print", "--wrap", "This text is far too long for one row of sixteen"},
            "",
            "Warning: the text does not fit: the last 14 characters are not shown\n",
            0,
            "|This text is far|\n|too long for one|\n"},
        CommandCase{"PrintWrappedFromAColumn",
                    {},
                    {"-a", "0x3c", "print", "--wrap", "--column", "9", "Inside: 20°C today"},
                    "",
                    "",
                    0,
                    "|        Inside: |\n|20°C today      |\n"},
        CommandCase{"PrintNamedCustomCharacters",
                    {},
                    {"-a", "0x3c", "print", "Up \\1 \\0 20°C\n\\7"},
                    "",
                    "",
                    0,
                    "|Up ① ⓪ 20°C     |\n|⑦               |\n"},
        CommandCase{"PrintTooManyLines",
                    {},
                    {"-a", "0x3c", "print", "--row", "2", "a\nb"},
                    "",
                    "Error: the text has 2 lines from row 2, and the display has 2 rows\n",
                    1},
        CommandCase{"PrintEndingInALineBreak",
                    {},
                    {"-a", "0x3c", "print", "--row", "2", "end\n"},
                    "",
                    "",
                    0,
                    "|                |\n|end             |\n"},
        CommandCase{"PrintRowOutOfRange",
                    {},
                    {"-a", "0x3c", "print", "--row", "0", "x"},
                    "",
                    "Error: --row 0 is out of range; it takes 1 to 2\n",
                    1},
        CommandCase{"PrintMissingCharacter",
                    {},
                    {"-a", "0x3c", "print", "5€"},
                    "",
                    "Warning: the display has no character for U+20AC (€); it shows \"?\"\n",
                    0,
                    "|5?              |\n"},
        CommandCase{"PrintOnTheEuropeanRom",
                    {"--rom", "a02"},
                    {"-a", "0x3c", "--rom", "a02", "print", "Grüße, Ж ~\\"},
                    "",
                    "",
                    0,
                    "|Grüße, Ж ~\\     |\n"},
        CommandCase{"PrintKatakanaOnTheEuropeanRom",
                    {"--rom", "a02"},
                    {"-a", "0x3c", "print", "--rom", "a02", "ｶﾅ"},
                    "",
                    "Warning: the display has no character for U+FF76 (ｶ); it shows \"?\"\n"
                    "Warning: the display has no character for U+FF85 (ﾅ); it shows \"?\"\n",
                    0,
                    "|??              |\n"},
        CommandCase{"PrintUnknownRom",
                    {},
                    {"-a", "0x3c", "--rom", "a01", "print", "x"},
                    "",
                    "Error: --rom \"a01\" is no character ROM: give a00 or a02 (zentak charmap "
                    "shows which)\n",
                    1},
        CommandCase{"CharmapOnePage",
                    {},
                    {"-a", "0x3c", "charmap", "--page", "14"},
                    charmap_page_14 + charmap_end,
                    "",
                    0,
                    "|E0 αäβεμσρg     |\n|E8 √⁻jˣ¢£ñö     |\n"},
        CommandCase{"CharmapOnePageOfTheEuropeanRom",
                    {"--rom", "a02"},
                    {"-a", "0x3c", "charmap", "--page", "14"},
                    charmap_page_14 + charmap_end,
                    "",
                    0,
                    "|E0 àáâãäåæç     |\n|E8 èéêëìíîï     |\n"},
        CommandCase{"CharmapNoSuchPage",
                    {},
                    {"-a", "0x3c", "charmap", "--page", "16"},
                    "",
                    "Error: --page 16 is out of range; it takes 1 to 15\n",
                    1},
        CommandCase{"PrintWithoutText",
                    {},
                    {"-a", "0x3c", "print", "--no-clear"},
                    "",
                    "Error: print takes one TEXT (quote it when it has spaces); zentak help "
                    "print\n",
                    1},
        CommandCase{"CharFromDotsAndNumbers",
                    {},
                    {"-a", "0x3c", "char", "2", "#...#", ".#.#.", "0x04", "4", "..#..", "10", "17",
                     "....."},
                    "",
                    "",
                    0,
                    "  slot 2\n  #...#\n  .#.#.\n  ..#..\n  ..#..\n  ..#..\n  .#.#.\n  #...#\n "
                    " .....\n"},
        CommandCase{"CharBadRow",
                    {},
                    {"-a", "0x3c", "char", "0", "#...", ".....", ".....", ".....", ".....", ".....",
                     ".....", "....."},
                    "",
                    "Error: row 1 \"#...\" is not five dots: give five of . and #, or a number 0 "
                    "to 31\n",
                    1},
        CommandCase{"CharRowTooWide",
                    {},
                    {"-a", "0x3c", "char", "0", "32", ".....", ".....", ".....", ".....", ".....",
                     ".....", "....."},
                    "",
                    "Error: row 1 32 is out of range; it takes 0 to 31\n",
                    1},
        CommandCase{"UnknownCommand",
                    {},
                    {"-a", "0x3c", "show"},
                    "",
                    "Error: no command \"show\"; zentak --help lists them\n",
                    1},
        CommandCase{"UnknownOption",
                    {},
                    {"-a", "0x3c", "keys", "--forever"},
                    "",
                    "Error: unknown option --forever; zentak help keys\n",
                    1},
        CommandCase{"NoCommand",
                    {},
                    {"-a", "0x3c"},
                    "",
                    "Error: no command given; zentak --help lists them\n",
                    1}),
    ByName());

// Each key from the keypad turns the page; the last page stays on the display.
TEST(ZentakCommand, CharmapStepsThroughEveryPageOnTheKeys) {
    // Fourteen key codes for fifteen pages: the first page is shown without a key, and each code
    // then moves on by one.
    std::string keys = "1";
    // Starts at 2 because the 1 is already there without a comma. The result is "1,2,3,...,14",
    // the list that the emulator's --keys option takes.
    for (int i = 2; i <= 14; ++i) keys += "," + std::to_string(i);
    // The emulated display has the a02 ROM while zentak is not told so. The printed pages are
    // unaffected, as they list both ROMs, and the report decodes the display by a02.
    const EmuRun run = emulate({"--rom", "a02", "--keys", keys},
                               {"zentak", "-a", "0x3c", "charmap", "--interval", "600"});
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    // Counts the page headings in the output. The closing words speak of "pages 5, 14 and 15",
    // which does not match, because the search text has a space right after "page".
    size_t pages = 0;
    // Each search resumes one character after the last match, so the same heading is not found
    // again; npos ends the loop, at once when there is no heading at all.
    for (size_t at = run.result.out.find("page "); at != std::string::npos;
         at = run.result.out.find("page ", at + 1))
        ++pages;
    // The pages cover the codes 0x10 to 0xFF, sixteen to a page: 240 / 16 = 15.
    EXPECT_EQ(pages, 15u) << run.result.out;
    // The first page starts at 0x10, not at 0.
    EXPECT_NE(run.result.out.find("page 1 of 15, codes 0x10-0x1F:\n  10  a00:"), std::string::npos);
    // A page must read the same in the full walk as when it is asked for alone with --page, so
    // this uses the text of the single-page rows.
    EXPECT_NE(run.result.out.find(charmap_page_14), std::string::npos) << run.result.out;
    // Codes 0xF0 to 0xFF, the last page, must still be on the display when the program has ended.
    // The characters are those of the a02 ROM.
    EXPECT_NE(run.report.find("|F0 ðñòóôõö÷     |\n|F8 øùúûüýþÿ     |\n"), std::string::npos)
        << run.report;
    // The pages alone would not show how many keys were used. An empty buffer means that all
    // fourteen codes were taken, and none was left for a later command.
    EXPECT_NE(run.report.find("key buffer: empty"), std::string::npos) << run.report;
}

// ZENTAK_ROM as --rom, which wins over it; a wrong one stops only what maps text.
TEST(ZentakCommand, RomFromTheEnvironment) {
    // The variable's value is in capitals and must be accepted all the same. The emulator gets the
    // same ROM as an option of its own, because the report can show "ß" only when code and display
    // agree on the character set.
    const EmuRun run =
        emulate({"--rom", "a02"}, {"zentak", "-a", "0x3c", "print", "Straße"}, {"ZENTAK_ROM=A02"});
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_NE(run.report.find("|Straße          |"), std::string::npos) << run.report;
    // The variable holds a name that is no ROM, yet the run succeeds: with --rom on the command
    // line the variable's value is not even complained about.
    const EmuRun over =
        emulate({"--rom", "a02"}, {"zentak", "-a", "0x3c", "--rom", "a02", "print", "ß"},
                {"ZENTAK_ROM=klingon"});
    EXPECT_EQ(over.result.status, 0) << over.result.err;
    // Printing needs the character map, so the wrong value ends the run with status 1.
    const EmuRun wrong = emulate({}, {"zentak", "-a", "0x3c", "print", "x"}, {"ZENTAK_ROM=a2"});
    EXPECT_EQ(wrong.result.status, 1);
    // The message names ZENTAK_ROM as the source. The table's row with a wrong --rom expects the
    // same words with the option's name in that place.
    EXPECT_EQ(wrong.result.err,
              "Error: ZENTAK_ROM \"a2\" is no character ROM: give a00 or a02 (zentak charmap shows "
              "which)\n");
    // The same wrong value as before, but reading a setting maps no text, so the command must work
    // and print the default keySize of 8.
    const EmuRun unmapped =
        emulate({}, {"zentak", "-a", "0x3c", "get", "keySize"}, {"ZENTAK_ROM=a2"});
    EXPECT_EQ(unmapped.result.out, "8\n") << unmapped.result.err;
}

// No -a is given, so the address can come only from the variable. The NoAddress row of the Command
// table shows the counterpart: with neither of them, the command is refused.
TEST(ZentakCommand, AddressFromTheEnvironment) {
    const EmuRun run = emulate({}, {"zentak", "get", "keySize"}, {"ZENTAK_ADDRESS=0x3c"});
    EXPECT_EQ(run.result.out, "8\n");
    EXPECT_EQ(run.result.status, 0) << run.result.err;
}

// One row for a run with a useless ZENTAK_ADDRESS. The variable's value is not a field because it
// is the same in all rows; the arguments decide whether it matters.
struct AddressVariableCase : NamedCase {
    std::vector<std::string> args;  // after "zentak"
    // Standard output is checked only by its beginning, since detect and help print more than
    // matters here, and an empty out_starts accepts any output. Standard error is compared whole,
    // so a stray complaint about the variable fails the row.
    std::string out_starts, err;
    int status;
};

// Carries the row to the test and adds no set-up of its own.
class AddressVariable : public testing::TestWithParam<AddressVariableCase> {};

// ZENTAK_ADDRESS is read only where an address is needed, and a wrong one
// is named as the variable it is.
TEST_P(AddressVariable, IsReadOnlyWhereAnAddressIsNeeded) {
    // The row is a reference to the parameter that gtest keeps for the running test, so nothing is
    // copied.
    const AddressVariableCase &c = GetParam();
    std::vector<std::string> program{"zentak"};
    program.insert(program.end(), c.args.begin(), c.args.end());
    // The emulator gets no options, so its module answers at 0x3c, which the detect row and the
    // row with "-a 0x3c" rely on.
    const EmuRun run = emulate({}, program, {"ZENTAK_ADDRESS=junk"});
    // Output shorter than the expected beginning is no problem: substr stops at the end of the
    // text, and the comparison then fails with both texts shown.
    EXPECT_EQ(run.result.out.substr(0, c.out_starts.size()), c.out_starts);
    EXPECT_EQ(run.result.err, c.err);
    EXPECT_EQ(run.result.status, c.status);
}

// The first three rows must succeed with the junk in place: detect scans for addresses, help needs
// no module, and -a takes precedence. The info row has no other source for an address, so it must
// fail, with the variable's name and value in the message.
INSTANTIATE_TEST_SUITE_P(
    Junk, AddressVariable,
    testing::Values(
        AddressVariableCase{"Detect", {"detect"}, "/dev/i2c-1:\n  0x3c  answers\n", "", 0},
        AddressVariableCase{"Help", {"help", "set"}, "Usage: zentak ", "", 0},
        AddressVariableCase{"OptionBeatsIt", {"-a", "0x3c", "get", "hyst"}, "10\n", "", 0},
        AddressVariableCase{"Info",
                            {"info"},
                            "",
                            "Error: ZENTAK_ADDRESS \"junk\": the chip address is not a number; "
                            "give 0x03 to 0x77 (decimal, 0x hex or 0 octal)\n",
                            1}),
    ByName());

// The emulator offers its module on bus 4 instead of the usual 1, so the run can succeed only if
// zentak takes the bus from the variable. The answer, 10, is the default hyst.
TEST(ZentakCommand, BusFromTheEnvironment) {
    const EmuRun run =
        emulate({"--bus", "4"}, {"zentak", "-a", "0x3c", "get", "hyst"}, {"ZENTAK_I2C_BUS=4"});
    EXPECT_EQ(run.result.out, "10\n");
    EXPECT_EQ(run.result.status, 0) << run.result.err;
}

// Two separate runs of emulator and program, joined by the state file: the second can print the
// new values only if the first run's writes were saved and loaded again.
TEST(ZentakCommand, SetThenGetAcrossRuns) {
    const std::string state = test_file("state");
    // A trigger of 1234 is 0x04D2, so both bytes of the 16-bit setting are different from zero and
    // from each other. The second setting is an 8-bit one, which covers the other width.
    const EmuRun set =
        emulate({"--state", state}, {"zentak", "-a", "0x3c", "set", "trigger=1234", "defaultBL=9"});
    // ASSERT, because the second run would say nothing useful after a failed write.
    ASSERT_EQ(set.result.status, 0) << set.result.err;
    const EmuRun get =
        emulate({"--state", state}, {"zentak", "-a", "0x3c", "get", "trigger", "defaultBL"});
    // The values come one to a line in the order asked, without names. The defaults would be 100
    // and 128, so values that were not kept are noticed.
    EXPECT_EQ(get.result.out, "1234\n9\n");
    EXPECT_EQ(get.result.status, 0) << get.result.err;
}

// The display's first row as hex, from the state file the emulator saved.
std::string first_row_codes(const std::string &state) {
    // Meaningful after the emulator has ended, since that is when the file holds the display as
    // the program left it.
    const std::string text = read_file(state);
    const size_t at = text.find("ddram0 ");
    // Skips the seven characters of "ddram0 " and takes sixteen hex digits, which are eight codes:
    // the first eight of the row's sixteen columns. When the label is missing the result is empty,
    // so the caller's comparison fails with a readable message instead of substr throwing.
    return at == std::string::npos ? "" : text.substr(at + 7, 16);
}

// Looks at the codes in display memory, not at the report's decoded picture, because the point is
// which byte stands for the character.
TEST(ZentakCommand, PrintShowsTheDegreeSignFromTheRom) {
    const std::string state = test_file("state");
    // No --rom and no ZENTAK_ROM here, so the text is mapped with the default character set.
    const EmuRun run = emulate({"--state", state}, {"zentak", "-a", "0x3c", "print", "20°C"});
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.status, 0);
    // 0xDF is the ROM's degree sign; the UTF-8 bytes C2 B0 would show two
    // other characters.
    EXPECT_EQ(first_row_codes(state), "3230df4320202020");
}

// The counterpart of the test before: the same degree sign in UTF-8, but with --raw no mapping
// takes place.
TEST(ZentakCommand, PrintRawSendsTheBytesUnchanged) {
    const std::string state = test_file("state");
    // The bytes are written as escapes so that the test does not depend on the encoding of the
    // source file.
    const EmuRun run =
        emulate({"--state", state}, {"zentak", "-a", "0x3c", "print", "--raw", "\xc2\xb0"});
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.status, 0);
    // The two bytes arrive as two codes in two columns, followed by six blanks. With mapping, the
    // row would start with df and seven blanks.
    EXPECT_EQ(first_row_codes(state), "c2b0202020202020");
}

// The first run leaves a text on the display, and the second writes over part of it. The state
// file is what makes the second run start from a display that is not blank.
TEST(ZentakCommand, PrintWithoutClearKeepsTheRest) {
    const std::string state = test_file("state");
    // A failure here ends the test, since without the first text there is nothing to keep.
    ASSERT_EQ(
        emulate({"--state", state}, {"zentak", "-a", "0x3c", "print", "abcdef"}).result.status, 0);
    const EmuRun run = emulate(
        {"--state", state}, {"zentak", "-a", "0x3c", "print", "--no-clear", "--column", "3", "XY"});
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    // Columns count from 1, so "XY" at column 3 replaces the "c" and "d" of "abcdef" and leaves
    // "ab" and "ef". Ten blanks fill the row to sixteen, so nothing may have been written further
    // right.
    EXPECT_NE(run.report.find("|abXYef          |"), std::string::npos) << run.report;
}

// The print comes first so that clear has something to remove; on a fresh module both rows would
// be blank already, and the check would prove nothing.
TEST(ZentakCommand, ClearAndReset) {
    const std::string state = test_file("state");
    ASSERT_EQ(emulate({"--state", state}, {"zentak", "-a", "0x3c", "print", "abc"}).result.status,
              0);
    const EmuRun clear = emulate({"--state", state}, {"zentak", "-a", "0x3c", "clear"});
    EXPECT_EQ(clear.result.status, 0) << clear.result.err;
    // Both rows must be sixteen blanks.
    EXPECT_NE(clear.report.find("|                |\n|                |"), std::string::npos)
        << clear.report;
    // Runs on a fresh module without the state file, so the result does not depend on the runs
    // above.
    const EmuRun reset = emulate({}, {"zentak", "-a", "0x3c", "reset"});
    EXPECT_EQ(reset.result.status, 0) << reset.result.err;
    // The emulator's report also judges the pauses between transactions. For reset this line is
    // the check, since a module that was fresh before shows no other change.
    EXPECT_NE(reset.report.find("pauses: all long enough"), std::string::npos) << reset.report;
}

// Two keys become available 300 and 600 ms into the run, and --count 2 ends the watch after the
// second. Without the count or a timeout nothing in the command line would end it.
TEST(ZentakCommand, KeysWatchPrintsEachCodeWithItsTime) {
    const EmuRun run = emulate({"--keys", "7@300ms,9@600ms"},
                               {"zentak", "-a", "0x3c", "keys", "--watch", "--count", "2"});
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    // The matches point into run.result.out, so that string has to live as long as m is used.
    std::smatch m;
    // The whole output must match: two lines, each with seconds to three decimals and the code,
    // and nothing else. ASSERT, because the captured times are used below.
    ASSERT_TRUE(
        std::regex_match(run.result.out, m, std::regex("(\\d+\\.\\d{3}) 7\n(\\d+\\.\\d{3}) 9\n")))
        << run.result.out;
    // The key is due at 0.3 s; the bound leaves 50 ms of slack below that. There is no upper
    // bound, so a slow machine does not fail the test.
    EXPECT_GE(std::stod(m[1]), 0.25);
    // The second time is compared with the first and not with 0.6 s, which keeps the check
    // independent of delays.
    EXPECT_GT(std::stod(m[2]), std::stod(m[1]));
}

// One key is waiting from the start and no second one ever comes, so the timeout of 0.3 s has to
// end the run. That counts as a normal end: the status is 0.
TEST(ZentakCommand, KeysWatchEndsAtTheTimeout) {
    const EmuRun run = emulate(
        {"--keys", "4"}, {"zentak", "-a", "0x3c", "--json", "keys", "--watch", "--timeout", "0.3"});
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    // In JSON, watching prints one object to a line with the keys "time" and "key", unlike the
    // single array that keys prints without --watch. The time's digits vary, and the pattern lets
    // in "e" and "-" because a very small number may be written with an exponent.
    EXPECT_TRUE(
        std::regex_match(run.result.out, std::regex("\\{\"time\":[0-9.e-]+,\"key\":4\\}\n")))
        << run.result.out;
}

// One run checked in two forms: the lines for a reader on standard output, and the file with the
// same samples in columns.
TEST(ZentakCommand, MonitorPlainLinesAndCsv) {
    const std::string csv = test_file("samples.csv");
    // The readings are averages before the slash and deltas after it, and the last value of each
    // list holds for the remaining channels: 505 for channels 3 to 8, and 20 for channels 4 to 8.
    // The readings stay fixed, so both samples have the same numbers.
    const EmuRun run = emulate(
        {"--readings", "512,498,505/0,0,150,20", "--keys", "6"},
        {"zentak", "-a", "0x3c", "monitor", "--count", "2", "--interval", "0", "--csv", csv});
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    // Channel 3 is the one listed as above, since 150 exceeds the default trigger of 100 and the
    // deltas of 20 do not. The waiting key 6 is taken with the first sample, so the second has
    // none and shows "-".
    EXPECT_EQ(run.result.out,
              "sample 1  average 512 498 505 505 505 505 505 505  delta 0 0 150 20 20 20 20 20  "
              "above 3  keys 6\n"
              "sample 2  average 512 498 505 505 505 505 505 505  delta 0 0 150 20 20 20 20 20  "
              "above 3  keys -\n");
    // Read after the program has ended, when the file is complete.
    const std::string text = read_file(csv);
    // Then each channel's noise (sd, peak-to-peak), touch peak and SNR so
    // far: channel 3, above the trigger from the start, is a touch with no
    // untouched sample yet.
    const std::regex rows(
        "sample,ms,average1,average2,average3,average4,average5,average6,average7,average8,"
        "delta1,delta2,delta3,delta4,delta5,delta6,delta7,delta8,trigger,hyst,keys,"
        "noise_sd1,noise_sd2,noise_sd3,noise_sd4,noise_sd5,noise_sd6,noise_sd7,noise_sd8,"
        "noise_pp1,noise_pp2,noise_pp3,noise_pp4,noise_pp5,noise_pp6,noise_pp7,noise_pp8,"
        "peak1,peak2,peak3,peak4,peak5,peak6,peak7,peak8,snr1,snr2,snr3,snr4,snr5,snr6,snr7,snr8\n"
        "1,\\d+,512,498,505,505,505,505,505,505,0,0,150,20,20,20,20,20,100,10,6,"
        "0.00,0.00,,0.00,0.00,0.00,0.00,0.00,0,0,,0,0,0,0,0,,,150,,,,,,,,,,,,,\n"
        "2,\\d+,512,498,505,505,505,505,505,505,0,0,150,20,20,20,20,20,100,10,,"
        "0.00,0.00,,0.00,0.00,0.00,0.00,0.00,0,0,,0,0,0,0,0,,,150,,,,,,,,,,,,,\n");
    // The whole file must match: header and two rows, 53 fields each, with just the time in ms
    // left open. Key 6 stands in the first row, and the field is empty in the second. Channel 3
    // has a peak of 150 but no noise figures, the other channels have noise but no peak, and all
    // eight snr fields are empty. An empty field thus means "no value yet", which a 0 would hide.
    EXPECT_TRUE(std::regex_match(text, rows)) << text;
}

// The directory in the path is missing, so opening the file fails whatever rights the user running
// the test has.
TEST(ZentakCommand, MonitorCsvThatCannotBeWritten) {
    const EmuRun run = emulate({}, {"zentak", "-a", "0x3c", "monitor", "--count", "1", "--csv",
                                    std::string(TEST_TMPDIR) + "/no-such-dir/samples.csv"});
    // Status 3 stands for output that cannot be written. It differs from 1, a wrong command line,
    // and from 2, a module or bus that fails, so a script can tell the three apart.
    EXPECT_EQ(run.result.status, 3);
    // The message must give the path as it was passed and the system's reason. TEST_TMPDIR is put
    // in at both places so that they agree wherever the tests are built.
    EXPECT_EQ(run.result.err, "Error: cannot write the CSV file " + std::string(TEST_TMPDIR) +
                                  "/no-such-dir/samples.csv: No such file or directory; check "
                                  "the path and the free space\n");
}

// A run that never reaches the module leaves an earlier recording alone.
TEST(ZentakCommand, MonitorThatCannotStartKeepsTheCsvFile) {
    // The file exists before the run, unlike in the CSV test above, because the question here is
    // when monitor opens it for writing.
    const std::string csv = test_file("earlier.csv");
    // The stream is a temporary that is closed at the end of this statement, so the text is on
    // disk before zentak starts.
    std::ofstream(csv) << "an earlier recording\n";
    // The module stops answering after one transaction, before monitor has a first sample to
    // write.
    const EmuRun run = emulate({"--fail-after", "1"},
                               {"zentak", "-a", "0x3c", "monitor", "--count", "1", "--csv", csv});
    // The failure must be the module's, status 2. Status 3 would mean that the file was the
    // problem, and the next check would then prove nothing about the order.
    EXPECT_EQ(run.result.status, 2) << run.result.err;
    // The old text must be there unchanged, neither cut to nothing nor added to. This holds only
    // if monitor opens the file after it has reached the module.
    EXPECT_EQ(read_file(csv), "an earlier recording\n");
}

// Through a short outage of the module the samples go on, the outage said
// in one line.
TEST(ZentakCommand, MonitorRidesThroughAShortOutage) {
    const EmuRun run =
        emulate({"--errors", "eio:2%:write:before", "--outage", "300ms+500ms"},
                {"zentak", "-a", "0x3c", "monitor", "--count", "12", "--interval", "100"});
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    std::string numbers;
    std::istringstream lines(run.result.out);
    for (std::string line; std::getline(lines, line);)
        numbers += line.substr(0, line.find("  average")) + ",";
    EXPECT_EQ(numbers,
              "sample 1,sample 2,sample 3,sample 4,sample 5,sample 6,sample 7,sample "
              "8,sample 9,sample 10,sample 11,sample 12,");
    EXPECT_EQ(run.result.err,
              "Warning: no answer from the module at 0x3c: No such device or address; trying "
              "again at growing intervals, for up to 10 s\n");
}

// One row for a run without the emulator. It holds a single command line instead of a list of
// arguments, because some rows need the shell's redirection.
struct StandaloneCase : NamedCase {
    // Must contain "zentak", since the test replaces that word with the path of the built program.
    std::string command;  // a shell command line, "zentak" the program under test
    // Just the beginning of the output, so that a change further down in a help text does not
    // break the row. An empty one accepts any output.
    std::string out_start;
    int status;
};

// Holds the row for the test below; no emulator has to be set up for it.
class Standalone : public testing::TestWithParam<StandaloneCase> {};

// What needs no module: help and version, and output that cannot be written.
TEST_P(Standalone, Runs) {
    // The reference stays valid for the whole test; the line to run is a copy, since the path is
    // put into it.
    const StandaloneCase &c = GetParam();
    std::string line = c.command;
    // Replaces the first "zentak", six characters long, and leaves later ones alone. For example
    // "zentak help set" becomes the program's path followed by " help set". A command without the
    // word would make replace throw std::out_of_range, because find returns npos.
    line.replace(line.find("zentak"), 6, ZENTAK);
    // Goes through /bin/sh so that ">/dev/full" is a redirection and not an argument of zentak.
    const RunResult r = run_program("/bin/sh", {"-c", line});
    // Both streams are printed on failure, because an error message in place of the help text
    // appears on the other one.
    EXPECT_EQ(r.out.substr(0, c.out_start.size()), c.out_start) << r.out << r.err;
    EXPECT_EQ(r.status, c.status) << r.err;
}

// The version text is put together from string literals and the ZENTAK_VERSION macro, so it
// follows the build and requires program and library to have the same version. /dev/full is a
// Linux device on which every write fails for lack of space. The two rows that use it demand
// status 3, so the program has to notice that its output was lost, even when the failure appears
// only as the buffer is flushed at the end.
INSTANTIATE_TEST_SUITE_P(
    Help, Standalone,
    testing::Values(
        StandaloneCase{"Version", "zentak --version",
                       "zentak " ZENTAK_VERSION " (library " ZENTAK_VERSION ")\n", 0},
        StandaloneCase{"Help", "zentak --help",
                       "Usage: zentak [-b BUS] [-a ADDRESS] [--json] COMMAND [ARGUMENTS]\n", 0},
        StandaloneCase{"HelpCommand", "zentak help set",
                       "Usage: zentak [-b BUS] [-a ADDRESS] [--json] set [--force] "
                       "SETTING=VALUE...\n\nWrites each setting",
                       0},
        StandaloneCase{"CommandHelpOption", "zentak monitor --help",
                       "Usage: zentak [-b BUS] [-a ADDRESS] [--json] monitor [--count N] "
                       "[--interval MS] [--csv FILE] [--plot SVG]\n",
                       0},
        StandaloneCase{"VersionToAFullDisk", "zentak --version >/dev/full", "", 3},
        StandaloneCase{"HelpToAFullDisk", "zentak help keys >/dev/full", "", 3}),
    ByName());

struct WrongOptionCase : NamedCase {
    std::vector<std::string> args;
    std::string err;
};

class WrongOption : public testing::TestWithParam<WrongOptionCase> {};

// The complaint names the option as it was written: a short one by its
// letter, also inside a group, a long one as its word.
TEST_P(WrongOption, IsNamedAsWritten) {
    const WrongOptionCase &c = GetParam();
    const RunResult r = run_program(ZENTAK, c.args);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Usage, WrongOption,
    testing::Values(WrongOptionCase{"GroupBeforeTheCommand",
                                    {"-xV"},
                                    "Error: unknown option -x; zentak --help lists them\n"},
                    WrongOptionCase{"GroupAfterTheCommand",
                                    {"info", "-xh"},
                                    "Error: unknown option -x; zentak help info\n"},
                    WrongOptionCase{"GroupAfterAValue",
                                    {"print", "--row", "1", "-xw", "hi"},
                                    "Error: unknown option -x; zentak help print\n"},
                    WrongOptionCase{"LastOfAGroup",
                                    {"keys", "-wx"},
                                    "Error: unknown option -x; zentak help keys\n"},
                    WrongOptionCase{"GroupWithoutItsValue",
                                    {"keys", "-wn"},
                                    "Error: option -n needs a value; zentak help keys\n"},
                    WrongOptionCase{"LongWithoutItsValue",
                                    {"keys", "--watch", "--count"},
                                    "Error: option --count needs a value; zentak help keys\n"},
                    WrongOptionCase{"LongFlagWithAValue",
                                    {"info", "--json=1"},
                                    "Error: unknown option --json=1; zentak help info\n"}),
    ByName());

}  // namespace
