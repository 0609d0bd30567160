// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The list of commands with their help, and the parsing of a command's own
// options.
#include "tools/zentak/commands.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "tools/zentak/settings.h"
#include "tools/zentak/several.h"

namespace cli {

namespace {

const Command command_list[] = {
    {"detect", run_detect, "[-y]", "list the buses, what answers on them, and the modules",
     "Lists each I2C bus (/dev/i2c-*, or only the one -b names) with the addresses\n"
     "0x03 to 0x77 that answer. Probing only reads (an SMBus receive byte), so it\n"
     "changes nothing; \"UU\" marks an address that a kernel driver uses.\n"
     "\n"
     "  -y, --yes   also ask each address that answers for its firmware version and\n"
     "              device ID, which writes a command byte to it: only where nothing\n"
     "              but zentak modules (or chips that ignore it) may answer\n"},
    {"doctor", run_doctor, "[--bus-test N]",
     "check the set-up step by step, with the fix for each problem",
     "Checks, in order: i2c-dev loaded, the bus devices, permission to use the bus,\n"
     "the board and the bus speed (where the device tree shows them) and, on a\n"
     "Raspberry Pi, the controller's clock-stretch timeout, the module answering at\n"
     "the address, its version and ID, and keypad settings that look unusable.\n"
     "Prints \"ok\" or the problem and its fix for each. Status 0 when all is well,\n"
     "2 otherwise. Without an address (-a or ZENTAK_ADDRESS) it checks every module\n"
     "it finds on the bus -b names, or else on every bus: the addresses that answer,\n"
     "found by reading as detect does. The one that answers is checked whatever it\n"
     "is; where several answer, each is asked for its version and ID (as detect -y\n"
     "does) and every zentak module among them is checked under a heading with its\n"
     "bus and address.\n"
     "\n"
     "  --bus-test N   read the module's firmware version N times, which changes\n"
     "                 nothing, with the library's retry off, and count the\n"
     "                 failures by class (no acknowledge: ENXIO or EREMOTEIO;\n"
     "                 bus error: EIO; timed out: ETIMEDOUT; other; a wrong\n"
     "                 reply), with the time of a read at the median (p50) and\n"
     "                 at the 99th percentile (p99); where any failed, what to\n"
     "                 do: a lower bus clock and how to set it on this board,\n"
     "                 shorter wires, pull-ups, the timeout\n"},
    {"info", run_info, "", "firmware version, device ID and the keypad settings",
     "Prints the firmware version, the device ID and the eight keypad settings.\n"},
    {"get", run_get, "SETTING...", "print keypad settings",
     "Prints each setting's value on a line of its own.\n", print_settings_help},
    {"set", run_set, "[--force] SETTING=VALUE...", "change keypad settings and read them back",
     "Writes each setting, then reads every one back; a value the module did not\n"
     "keep ends with status 2. Nothing is written when any argument is wrong, a\n"
     "setting is given twice, or the settings would then be unusable (below; what\n"
     "the change does not give is read from the module first; status 1): --force\n"
     "writes them anyway. Should the bus fail part-way, the message names the\n"
     "settings written, those not written and the one that may be written in part.\n",
     print_set_help},
    {"print", run_print, "[--row R] [--column C] [--no-clear] [--raw] [--wrap] TEXT",
     "show text on the display",
     "Clears the display (unless --no-clear) and writes TEXT from row R (1 or 2,\n"
     "default 1), column C (1 to 16, default 1). TEXT is UTF-8, shown with the\n"
     "display's character ROM; a line break moves to the start of row 2; a\n"
     "character the ROM lacks shows as \"?\" with a warning; \\0 to \\7 (a\n"
     "backslash and the slot) show custom characters 0 to 7 (zentak help char).\n"
     "What does not fit in its row is not sent, and a warning says how many\n"
     "characters were cut; --wrap goes on at the start of the next row instead,\n"
     "broken at a space where the line has one. --raw sends the bytes of TEXT\n"
     "unchanged (line breaks still start row 2).\n"},
    {"clear", run_clear, "", "clear the display", "Clears the display.\n"},
    {"backlight", run_backlight, "N", "set the display's backlight (0 to 255)",
     "Sets the display's backlight to N, 0 to 255.\n"},
    {"contrast", run_contrast, "N", "set the display's contrast (0 to 255)",
     "Sets the display's contrast to N, 0 to 255.\n"},
    {"mode", run_mode, "N", "set the display's mode (0 to 255)",
     "Sets the display's mode byte to N, 0 to 255.\n"},
    {"reset", run_reset, "", "reset the module", "Resets the module (command 0x95).\n"},
    {"char", run_char, "SLOT ROW1 ... ROW8", "load a custom character",
     "Loads custom character SLOT (0 to 7) with eight rows of five dots, top\n"
     "first, each as dots and hashes (\".#..#\", # lit) or a number 0 to 31 (bit 4\n"
     "is the left dot); quote the rows in a shell, where # starts a comment. Text\n"
     "shows it as \\SLOT (a backslash and the slot; the A00 ROM has no backslash),\n"
     "e.g. zentak print 'Up \\1', or --raw as the byte SLOT.\n"},
    {"charmap", run_charmap, "[--page N] [--interval S]", "show the display's character ROM",
     "Shows every code of the display's character ROM, 0x10 to 0xFF, on the\n"
     "display: 16 codes a page, each row led by its first code in hex (\"E0 \"),\n"
     "and prints each row as the two ROMs draw it, a00 (the Japanese one, most\n"
     "displays) and a02 (the European one): the line the display matches is its\n"
     "ROM, for --rom. A key on the keypad, or S seconds (default 5), goes to the\n"
     "next page; --page N (1 to 15) shows that page alone. 0x5C (page 5), 0xE4\n"
     "(page 14) and 0xF7 (page 15) tell the two apart best.\n"},
    {"keys", run_keys, "[--watch] [--count N] [--timeout S]", "read the key codes",
     "Prints the key codes waiting in the module's buffer, one a line, and takes\n"
     "them out. With --watch, prints each code as it arrives, with the seconds\n"
     "since the start, until N codes (--count), S seconds (--timeout) or Ctrl-C.\n"
     "It takes no more codes than it shows: with --count the rest stay waiting.\n"
     "When --timeout ends the watch before --count codes came, the status is 4.\n"
     "A watch rides through a bus error or a module that stops answering for a\n"
     "while: it says so once on standard error and tries again at growing\n"
     "intervals; a code that may be lost in a failed read is said. It ends when\n"
     "the failure lasts 10 seconds, the module never answered or the adapter is\n"
     "gone: status 5 for a failing bus, 2 for no answer or no bus device.\n"},
    {"monitor", run_monitor, "[--count N] [--interval MS] [--csv FILE] [--plot SVG]",
     "watch the channels while tuning",
     "Shows each channel's average and delta and a bar of the delta, with the\n"
     "trigger (|) and the release level, trigger minus hysteresis (:), marked, and\n"
     "the keys decoded. Redrawn in place on a terminal, one line a sample\n"
     "otherwise; every MS milliseconds (default 200) until N samples or Ctrl-C.\n"
     "Beside each bar, what the samples so far say of the channel:\n"
     "  noise   how much the delta trembles while untouched: its standard\n"
     "          deviation over the last 50 untouched samples\n"
     "  p-p     the same from the lowest to the highest of them\n"
     "  peak    the highest delta of the last touch (above the trigger until\n"
     "          below the release level)\n"
     "  SNR     that touch above the untouched level, divided by the noise; 5 or\n"
     "          more is a key that can be told from its noise\n"
     "--csv writes every sample to FILE, with those figures (noise_sdN,\n"
     "noise_ppN, peakN, snrN; empty until measured). --plot draws each channel's\n"
     "delta over time into SVG at the end (also after Ctrl-C), with the trigger\n"
     "and release levels, the stretches above the trigger shaded and the keys.\n"
     "zentak tune turns such figures into settings.\n"
     "A bus error or a module that stops answering for a while is said once on\n"
     "standard error and the samples go on when it answers again. It ends when\n"
     "the failure lasts 10 seconds, the module never answered or the adapter is\n"
     "gone: status 5 for a failing bus, 2 for no answer or no bus device.\n"},
    {"tune", run_tune,
     "record [--keys LIST] [--rest MS] [--hold MS] [--gap MS] [--interval MS] FILE\n"
     "       zentak [-b BUS] [-a ADDRESS] [--json] tune suggest [--apply] [--plot SVG] FILE",
     "find the trigger, hysteresis and debounce for this panel",
     "tune record measures the channels into FILE: first with hands off the keys\n"
     "(--rest, default 3000 ms), then each key of --keys (default 1 to 8) in turn:\n"
     "touch it when \"touch key N now\" appears and hold it (--hold, 2000 ms) until\n"
     "\"release key N\", then wait (--gap, 1000 ms). A reading every --interval ms\n"
     "(default 20). The first 300 ms after each prompt are left out, while the\n"
     "finger is on its way.\n"
     "\n"
     "tune suggest reads FILE (or a monitor --csv file, which has no touches) and\n"
     "prints, for each channel:\n"
     "  noise sd   how much the delta trembles with nothing touching it: its\n"
     "             standard deviation, in counts (the slow drift taken out)\n"
     "  p-p        the same trembling from its lowest to its highest reading\n"
     "  drift      how far the untouched delta wandered slowly over the recording\n"
     "  touch      the delta while the key was held (the middle of its readings)\n"
     "  signal     how far the touch lifted the delta above its untouched level\n"
     "  SNR        signal divided by noise sd; 5 or more passes\n"
     "  verdict    pass; weak (SNR below 5 for want of signal, or a touch under\n"
     "             70 % of the typical one: a thick panel, a small pad); noisy (SNR\n"
     "             below 5 for noise, or noise over three times the typical: check\n"
     "             the wiring); crosstalk into N (touching this key lifts channel N\n"
     "             by a quarter of N's own touch or more); not touched\n"
     "Then the settings that keep every touch apart from everything untouched:\n"
     "the trigger at 50 to 70 % of the weakest key's touch (the key is named), a\n"
     "hysteresis of 15 % of the trigger, so a key is let go only below trigger -\n"
     "hyst, and a debounce, the scans in a row a touch must last, long enough that\n"
     "noise gives under one false key in 100 hours but no longer than a 60 ms tap.\n"
     "The margins say how far the weakest touch stays above the trigger, and how far\n"
     "the highest untouched reading (noise, drift, crosstalk) stays below the\n"
     "release level. When the untouched readings of one channel reach as high as\n"
     "the touch of another, no single trigger serves; suggest says which channels\n"
     "and why, and exits with status 2.\n"
     "\n"
     "  --apply       write trigger, hyst and debounce to the module and read them\n"
     "                back (not when no single trigger serves)\n"
     "  --plot SVG    draw each channel's delta over time with the trigger and the\n"
     "                release level, the touches shaded\n"
     "  --json        the numbers for scripts\n"},
};

// Null until global_options_into() is called. While it is null, the parser passes the keys of
// global options to the command's handler and skips the two refusals after the scan. The context
// is borrowed, not owned.
Context *globals = nullptr;

const Option global_option_rows[] = {
    {"bus", 'b', "BUS",
     "the I2C bus: its number (1 for /dev/i2c-1) or device\n"
     "path (default: ZENTAK_I2C_BUS, else the library's)\n"},
    {"address", 'a', "ADDRESS",
     "the module's address, 0x03 to 0x77 (default:\n"
     "ZENTAK_ADDRESS; info, get, keys and monitor take\n"
     "the one module that answers); print, clear,\n"
     "backlight, info and set take a list, 0x3c,0x3d\n"},
    {"all", 0, nullptr,
     "print, clear, backlight, info and set: every zentak\n"
     "module on the bus\n"},
    {"json", 'j', nullptr, "JSON output (detect, info, get, keys, tune)\n"},
    {"rom", 0, "ROM",
     "the display's character ROM, a00 or a02, for text\n"
     "(default: ZENTAK_ROM, else a00; zentak charmap shows\n"
     "which the display has)\n"},
};
static_assert(std::size(global_option_rows) == rom_option + 1);

}  // namespace

const Option help_option = {"help", 'h', nullptr,
                            "this text; zentak help COMMAND for one command\n"};

std::span<const Option> global_options() { return global_option_rows; }

void take_global_option(Context &context, GlobalOption which, const char *value) {
    switch (which) {
        case bus_option:
            context.bus = *value ? value : nullptr;
            return;
        case address_option:
            take_addresses(context, value);
            return;
        case all_option:
            context.all = true;
            context.address = -1;
            context.addresses.clear();
            return;
        case json_option:
            context.json = true;
            return;
        case rom_option:
            context.rom = value;
            require_rom(context);  // a wrong value stops the run here, as -a does
            return;
    }
}

void fail_option(const frontend::OptionScanner &scanner, char **argv, const std::string &where) {
    fail(exit_usage,
         scanner.missing_value() ? "option %s needs a value; %s" : "unknown option %s; %s",
         scanner.written(argv).c_str(), where.c_str());
}

// Keeps a pointer, so the context must live through every later parse. A command that was given
// this same object as its const Context sees the options change during parse_command_options(),
// and so must read bus, address or json only after that call, as run_detect() does.
void global_options_into(Context &context) { globals = &context; }

// The commands with JSON output.
constexpr const char *json_commands[] = {"detect", "info", "get", "keys", "tune"};

// Returns quietly when --json was not given or the name is in json_commands; only a name that
// matches none of them reaches fail(). The message spells the list out by hand, so a command that
// gains JSON output must be added both there and to the array. For example, zentak clear --json
// stops here with the display still untouched.
void refuse_json_unless_spoken(const Command &command, const Context &context) {
    if (!context.json) return;
    for (const char *name : json_commands)
        if (std::strcmp(name, command.name) == 0) return;
    // Asked for and silently not given, JSON would break the script that
    // asked: a usage error, before anything is done.
    fail(exit_usage, "%s has no JSON output; --json is for detect, info, get, keys and tune",
         command.name);
}

// A view of the static table, not a copy: the span, and the pointers that find_command() returns,
// stay valid for the whole run and need no freeing.
std::span<const Command> commands() { return command_list; }

// Compares whole names, case included, and gives nullptr for an unknown one. Functions such as
// run_detect() look themselves up by a literal name and dereference the result without a test, so
// renaming a table entry means changing that literal as well.
const Command *find_command(const char *name) {
    for (const Command &c : command_list)
        if (std::strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

// For names that come from the user. fail() does not return, so the reference always refers to an
// entry of the table.
const Command &require_command(const char *name) {
    if (const Command *c = find_command(name)) return *c;
    fail(exit_usage, "no command \"%s\"; zentak --help lists them", name);
}

// The space before the synopsis is printed only when there is one: backlight gives "backlight N",
// while clear ends the usage line right after its name. more_help is set for get and set alone,
// whose list of settings then follows the fixed text.
void print_command_help(const Command &command) {
    print_or_die("Usage: zentak [-b BUS] [-a ADDRESS] [--json] %s%s%s\n\n%s", command.name,
                 *command.synopsis ? " " : "", command.synopsis, command.help);
    if (command.more_help) command.more_help();
}

int parse_command_options(const Command &command, int argc, char **argv,
                          std::span<const Option> options, const OptionHandler &handler) {
    // The command's own, then --help and the global ones.
    std::vector<Option> rows(options.begin(), options.end());
    rows.push_back(help_option);
    rows.insert(rows.end(), global_option_rows, std::end(global_option_rows));
    // Options and operands in any order (GNU style), so that a global
    // option may also come last: zentak get trigger --json.
    frontend::OptionScanner scanner(std::span<const Option>(rows), ":");
    for (;;) {
        std::string error;
        const int found = scanner.next(argc, argv, error);
        if (found == frontend::OptionScanner::end) break;
        if (found == frontend::OptionScanner::mistake)
            fail_option(scanner, argv, std::string("zentak help ") + command.name);
        const size_t row = static_cast<size_t>(found);
        if (row < options.size()) {
            handler(options[row].letter, optarg);
        } else if (row == options.size()) {
            print_command_help(command);
            flush_or_die();
            std::exit(exit_ok);
        } else if (globals) {
            take_global_option(*globals, static_cast<GlobalOption>(row - options.size() - 1),
                               optarg);
        }
    }
    if (globals) {
        refuse_json_unless_spoken(command, *globals);
        refuse_several_unless_taken(command, *globals);
    }
    return optind;
}

void refuse_operands(const Command &command, int argc, char **argv, int first) {
    if (first < argc)
        fail(exit_usage, "%s takes no arguments (\"%s\"); zentak help %s", command.name,
             argv[first], command.name);
}

}  // namespace cli
