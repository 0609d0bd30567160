// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Parsing zentak_keyd's options, and its --help text.
#include "keyd/options.h"

#include <cerrno>
#include <cstdlib>

#include "frontend/command_line.h"
#include "frontend/frontend.h"
#include "keyd/key_output.h"

namespace keyd {

namespace {

const std::string hint = " (zentak_keyd --help lists the options)";

// What the rows fill in; --instance names the device only where --name
// does not, in whichever order the two come.
struct Parsing {
    Options &o;
    bool named = false;
};

// Each option: its row gives getopt_long its entry and the usage its lines,
// so the two cannot drift apart.
struct OptionRow {
    const char *name;
    char letter;        // its short form, or 0
    const char *value;  // what the usage calls its value; nullptr for a flag
    const char *help;   // its lines in the usage, each ending in a line break
    bool (*take)(const char *value, Parsing &p, std::string &error);
};

bool take_bus(const char *value, Parsing &p, std::string &error) {
    if (*value == '\0') {
        error = "-b needs a bus: a number N for /dev/i2c-N, or a path";
        return false;
    }
    p.o.bus = value;
    return true;
}

bool take_address(const char *value, Parsing &p, std::string &error) {
    frontend::Message failure;
    if (frontend::parse_address(value, "-a", p.o.address, failure)) return true;
    error = failure.text;
    return false;
}

bool take_interval(const char *value, Parsing &p, std::string &error) {
    long number = 0;
    frontend::Message failure;
    if (!frontend::parse_number(value, min_interval_ms, max_interval_ms, "--interval", number,
                                failure)) {
        error = failure.text;
        return false;
    }
    p.o.interval_ms = static_cast<unsigned>(number);
    return true;
}

bool take_name(const char *value, Parsing &p, std::string &error) {
    p.o.name = value;
    p.named = true;
    if (!p.o.name.empty() && p.o.name.size() <= UinputKeys::max_name) return true;
    error = "--name: an input device's name has 1 to " + std::to_string(UinputKeys::max_name) +
            " bytes";
    return false;
}

// BUS-ADDR, as a template unit's instance names a module: 1-3c is
// /dev/i2c-1 at 0x3c.
bool take_instance(const char *value, Parsing &p, std::string &error) {
    const std::string instance = value;
    const size_t dash = instance.rfind('-');
    uint8_t address = 0;
    frontend::Message failure;
    if (dash == std::string::npos || dash == 0 ||
        instance.find_first_not_of("0123456789") != dash || instance.size() - dash - 1 != 2 ||
        instance.find_first_not_of("0123456789abcdef", dash + 1) != std::string::npos ||
        !frontend::parse_address(("0x" + instance.substr(dash + 1)).c_str(), "--instance", address,
                                 failure)) {
        error = "--instance: '" + instance +
                "' is not BUS-ADDR, a bus number and the address in two lower-case hex digits, "
                "e.g. 1-3c";
        return false;
    }
    p.o.bus = instance.substr(0, dash);
    p.o.address = address;
    p.o.instance = instance;
    if (!p.named) p.o.name = "zentak keypad " + instance;
    return true;
}

const OptionRow option_rows[] = {
    {"bus", 'b', "BUS",
     "the I2C bus: N for /dev/i2c-N, or a device path\n"
     "(default: ZENTAK_I2C_BUS, else the library's default)\n",
     take_bus},
    {"address", 'a', "ADDR", "the module's 7-bit address, 0x03 to 0x77 (default 0x3c)\n",
     take_address},
    {"interval", 0, "MS",
     "milliseconds from one poll to the next, 1 to 30000\n"
     "(default 50); while the module does not answer the\n"
     "wait doubles each time, up to 30 s\n",
     take_interval},
    {"keymap", 0, "FILE",
     "the key map, one \"CODE KEY_NAME\" a line (default:\n"
     "codes 1 to 8 as KEY_1 to KEY_8)\n",
     [](const char *value, Parsing &p, std::string &) {
         p.o.keymap_file = value;
         return true;
     }},
    {"name", 0, "NAME", "the input device's name (default \"zentak keypad\")\n", take_name},
    {"instance", 0, "BUS-ADDR",
     "one module of several, as zentak-keyd@BUS-ADDR names\n"
     "it: -b BUS -a 0xADDR, and the device's name \"zentak\n"
     "keypad BUS-ADDR\" unless --name gives one (1-3c:\n"
     "/dev/i2c-1 at 0x3c)\n",
     take_instance},
    {"dry-run", 0, nullptr,
     "no input device: print each key event it would send on\n"
     "standard output, e.g. to try a key map (after the\n"
     "instance, \"1-3c: \", with --instance)\n",
     [](const char *, Parsing &p, std::string &) {
         p.o.dry_run = true;
         return true;
     }},
    {"help", 'h', nullptr, "this text\n",
     [](const char *, Parsing &p, std::string &) {
         p.o.help = true;
         return true;
     }},
    {"version", 0, nullptr, "the version of zentak_keyd and of the library\n",
     [](const char *, Parsing &p, std::string &) {
         p.o.version = true;
         return true;
     }},
};

// The options' lines of the usage: short forms in a column of their own,
// the texts from column 21 on (below a head that reaches it).
std::string option_lines() {
    std::string lines;
    for (const OptionRow &row : option_rows)
        lines += frontend::usage_lines(frontend::option_head(row.letter, row.name, row.value),
                                       row.help, 21, frontend::LongHead::own_line);
    return lines;
}

}  // namespace

bool parse_options(int argc, char **argv, Options &o, std::string &error) {
    Parsing parsing{o};
    frontend::OptionScanner scanner(option_rows, ":");
    for (;;) {
        const int row = scanner.next(argc, argv, error);
        if (row == frontend::OptionScanner::end) break;
        if (row == frontend::OptionScanner::mistake) {
            error += hint;
            return false;
        }
        if (!option_rows[static_cast<size_t>(row)].take(optarg, parsing, error)) return false;
        if (o.help || o.version) return true;
    }
    if (optind < argc) {
        error = std::string("'") + argv[optind] + "' is not an option" + hint;
        return false;
    }
    return true;
}

std::string usage() {
    return R"(Usage: zentak_keyd [-b BUS] [-a ADDRESS] [--interval MS] [--keymap FILE]
                   [--name NAME] [--instance BUS-ADDR] [--dry-run]

Makes the zentak module's keypad an input device: polls the module's key
buffer and sends a press and a release of the mapped key through uinput for
each key code that waits there, so that any program reading keys gets them.
Runs in the foreground (for systemd) until SIGTERM or SIGINT, and logs to
standard error.

Options:
)" + option_lines() +
           R"(
Exit status: 0 after SIGTERM or SIGINT (or --help, --version); 1 for a
mistake in the options (a bus that is neither a number nor a path too) or
the key map; 2 when the bus cannot be opened (a bus device that does not
exist yet is waited for); 3 when the input device cannot be created or a
key cannot be sent.
)";
}

}  // namespace keyd
