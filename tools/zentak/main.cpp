// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// zentak: the module from the shell. The global options, then one command.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/frontend.h"
#include "tools/zentak/commands.h"
#include "tools/zentak/several.h"
#include "zentak/zentak.h"

namespace {

void print_usage() {
    print_or_die(
        "Usage: zentak [-b BUS] [-a ADDRESS] [--json] COMMAND [ARGUMENTS]\n"
        "\n"
        "The zentak keypad-display module from the shell: find it, check the set-up,\n"
        "read and change the keypad settings, write to the display, read the keys and\n"
        "watch the channels while tuning.\n"
        "\n"
        "Options:\n"
        "  -b, --bus BUS          the I2C bus: its number (1 for /dev/i2c-1) or device\n"
        "                         path (default: ZENTAK_I2C_BUS, else the library's)\n"
        "  -a, --address ADDRESS  the module's address, 0x03 to 0x77 (default:\n"
        "                         ZENTAK_ADDRESS; info, get, keys and monitor take\n"
        "                         the one module that answers); print, clear,\n"
        "                         backlight, info and set take a list, 0x3c,0x3d\n"
        "      --all              print, clear, backlight, info and set: every zentak\n"
        "                         module on the bus\n"
        "  -j, --json             JSON output (detect, info, get, keys, tune)\n"
        "      --rom ROM          the display's character ROM, a00 or a02, for text\n"
        "                         (default: ZENTAK_ROM, else a00; zentak charmap shows\n"
        "                         which the display has)\n"
        "  -h, --help             this text; zentak help COMMAND for one command\n"
        "  -V, --version          the program's and the library's version\n"
        "-b, -a, --json and --rom may also follow the command: zentak info -a 0x3c --json.\n"
        "\n"
        "Commands:\n");
    for (const cli::Command &c : cli::commands()) print_or_die("  %-10s %s\n", c.name, c.summary);
    print_or_die(
        "\n"
        "Numbers are decimal, 0x hex or, with a leading 0, octal (010 is 8).\n"
        "\n"
        "With several modules, each line of a module's result starts with its address\n"
        "(0x3c: ok), a module that fails does not stop the others, and the status is\n"
        "the worst of theirs.\n"
        "\n"
        "Exit status: 0 done, 1 usage or bad value, 2 bus or module, 3 output could not\n"
        "be written, 4 keys --watch --timeout ran out before --count codes came.\n");
}

int run_help(int argc, char **argv) {
    if (argc < 2) {
        print_usage();
        flush_or_die();
        return cli::exit_ok;
    }
    cli::print_command_help(cli::require_command(argv[1]));
    flush_or_die();
    return cli::exit_ok;
}

}  // namespace

int main(int argc, char **argv) {
    cli::Context context;
    context.address_variable = std::getenv("ZENTAK_ADDRESS");
    context.rom_variable = std::getenv("ZENTAK_ROM");
    const option options[] = {{"bus", required_argument, nullptr, 'b'},
                              {"address", required_argument, nullptr, 'a'},
                              {"all", no_argument, nullptr, cli::all_option},
                              {"json", no_argument, nullptr, 'j'},
                              {"help", no_argument, nullptr, 'h'},
                              {"version", no_argument, nullptr, 'V'},
                              {"rom", required_argument, nullptr, cli::rom_option},
                              {nullptr, 0, nullptr, 0}};
    opterr = 0;
    int opt = 0;
    // "+": the options end at the command, whose own options follow it
    // (the global ones may come there too).
    while ((opt = getopt_long(argc, argv, "+:b:a:jhV", options, nullptr)) != -1) {
        if (cli::take_global_option(context, opt, optarg)) continue;
        switch (opt) {
            case 'h':
                print_usage();
                flush_or_die();
                return cli::exit_ok;
            case 'V':
                print_or_die("zentak %s (library %s)\n", ZENTAK_VERSION_STRING, zentak_version());
                flush_or_die();
                return cli::exit_ok;
            case ':':
                cli::fail(cli::exit_usage, "option %s needs a value; zentak --help lists them",
                          argv[optind - 1]);
            default:
                cli::fail(cli::exit_usage, "unknown option %s; zentak --help lists them",
                          argv[optind - 1]);
        }
    }
    if (optind >= argc) cli::fail(cli::exit_usage, "no command given; zentak --help lists them");
    char **command_argv = argv + optind;
    const int command_argc = argc - optind;
    if (std::strcmp(command_argv[0], "help") == 0) return run_help(command_argc, command_argv);
    const cli::Command &command = cli::require_command(command_argv[0]);
    cli::refuse_json_unless_spoken(command, context);
    cli::refuse_several_unless_taken(command, context);
    context.reads_only = cli::only_reads(command);
    cli::global_options_into(context);
    const int status = command.run(context, command_argc, command_argv);
    flush_or_die();
    return status;
}
