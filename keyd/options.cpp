// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Parsing zentak_keyd's options, and its --help text.
#include "keyd/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>

#include "frontend/frontend.h"
#include "keyd/key_output.h"

namespace keyd {

namespace {

enum LongOnly { opt_interval = 256, opt_keymap, opt_name, opt_dry_run, opt_version, opt_instance };

}  // namespace

bool parse_options(int argc, char **argv, Options &o, std::string &error) {
    static const option long_options[] = {
        {"bus", required_argument, nullptr, 'b'},
        {"address", required_argument, nullptr, 'a'},
        {"interval", required_argument, nullptr, opt_interval},
        {"keymap", required_argument, nullptr, opt_keymap},
        {"name", required_argument, nullptr, opt_name},
        {"dry-run", no_argument, nullptr, opt_dry_run},
        {"instance", required_argument, nullptr, opt_instance},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, opt_version},
        {nullptr, 0, nullptr, 0},
    };
    optind = 0;  // from the start, also when called again (tests)
    opterr = 0;  // the messages are ours
    const std::string hint = " (zentak_keyd --help lists the options)";
    long value = 0;
    frontend::Message failure;
    bool named = false;
    // What getopt_long complained about: a short option by its letter (it
    // may sit inside a group such as -xh), a long one as it was written.
    int before = 0;
    auto culprit = [&]() -> std::string {
        const bool short_option = optopt > 0 && optopt < 256;
        if (optind == before && short_option) return std::string("-") + static_cast<char>(optopt);
        const std::string last = argv[optind - 1];
        if (last.rfind("--", 0) == 0) return last.substr(0, last.find('='));
        return short_option ? std::string("-") + static_cast<char>(optopt) : last;
    };
    for (;;) {
        before = optind;
        const int c = getopt_long(argc, argv, ":b:a:h", long_options, nullptr);
        if (c == -1) break;
        switch (c) {
            case 'b':
                if (*optarg == '\0') {
                    error = "-b needs a bus: a number N for /dev/i2c-N, or a path";
                    return false;
                }
                o.bus = optarg;
                break;
            case 'a':
                if (!frontend::parse_address(optarg, "-a", o.address, failure)) {
                    error = failure.text;
                    return false;
                }
                break;
            case opt_interval:
                if (!frontend::parse_number(optarg, min_interval_ms, max_interval_ms, "--interval",
                                            value, failure)) {
                    error = failure.text;
                    return false;
                }
                o.interval_ms = static_cast<unsigned>(value);
                break;
            case opt_keymap:
                o.keymap_file = optarg;
                break;
            case opt_name:
                o.name = optarg;
                named = true;
                if (o.name.empty() || o.name.size() > UinputKeys::max_name) {
                    error = "--name: an input device's name has 1 to " +
                            std::to_string(UinputKeys::max_name) + " bytes";
                    return false;
                }
                break;
            case opt_instance: {
                // BUS-ADDR, as a template unit's instance names a module:
                // 1-3c is /dev/i2c-1 at 0x3c.
                const std::string instance = optarg;
                const size_t dash = instance.rfind('-');
                uint8_t address = 0;
                if (dash == std::string::npos || dash == 0 ||
                    instance.find_first_not_of("0123456789") != dash ||
                    instance.size() - dash - 1 != 2 ||
                    instance.find_first_not_of("0123456789abcdef", dash + 1) != std::string::npos ||
                    !frontend::parse_address(("0x" + instance.substr(dash + 1)).c_str(),
                                             "--instance", address, failure)) {
                    error = "--instance: '" + instance +
                            "' is not BUS-ADDR, a bus number and the address in two lower-case "
                            "hex digits, e.g. 1-3c";
                    return false;
                }
                o.bus = instance.substr(0, dash);
                o.address = address;
                o.instance = instance;
                if (!named) o.name = "zentak keypad " + instance;
                break;
            }
            case opt_dry_run:
                o.dry_run = true;
                break;
            case 'h':
                o.help = true;
                return true;
            case opt_version:
                o.version = true;
                return true;
            case ':':
                error = culprit() + " needs a value" + hint;
                return false;
            default:
                // getopt_long names the option it knows but that came with "=value".
                if (optopt != 0 && optind != before &&
                    std::string(argv[optind - 1]).rfind("--", 0) == 0)
                    error = culprit() + " takes no value" + hint;
                else
                    error = "unknown option " + culprit() + hint;
                return false;
        }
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
  -b, --bus BUS      the I2C bus: N for /dev/i2c-N, or a device path
                     (default: ZENTAK_I2C_BUS, else the library's default)
  -a, --address ADDR the module's 7-bit address, 0x03 to 0x77 (default 0x3c)
      --interval MS  milliseconds from one poll to the next, 1 to 30000
                     (default 50); while the module does not answer the
                     wait doubles each time, up to 30 s
      --keymap FILE  the key map, one "CODE KEY_NAME" a line (default:
                     codes 1 to 8 as KEY_1 to KEY_8)
      --name NAME    the input device's name (default "zentak keypad")
      --instance BUS-ADDR
                     one module of several, as zentak-keyd@BUS-ADDR names
                     it: -b BUS -a 0xADDR, and the device's name "zentak
                     keypad BUS-ADDR" unless --name gives one (1-3c:
                     /dev/i2c-1 at 0x3c)
      --dry-run      no input device: print each key event it would send on
                     standard output, e.g. to try a key map (after the
                     instance, "1-3c: ", with --instance)
  -h, --help         this text
      --version      the version of zentak_keyd and of the library

Exit status: 0 after SIGTERM or SIGINT (or --help, --version); 1 for a
mistake in the options (a bus that is neither a number nor a path too) or
the key map; 2 when the bus cannot be opened (a bus device that does not
exist yet is waited for); 3 when the input device cannot be created or a
key cannot be sent.
)";
}

}  // namespace keyd
