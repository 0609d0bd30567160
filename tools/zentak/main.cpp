// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// zentak: the module from the shell. The global options, then one command.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "frontend/command_line.h"
#include "frontend/frontend.h"
#include "tools/zentak/commands.h"
#include "tools/zentak/several.h"
#include "zentak/zentak.h"

namespace {

const cli::Option version_option = {"version", 'V', nullptr,
                                    "the program's and the library's version\n"};

// The global options, then --help and --version: what main takes before
// the command.
std::vector<cli::Option> option_rows() {
    const std::span<const cli::Option> global = cli::global_options();
    std::vector<cli::Option> rows(global.begin(), global.end());
    rows.push_back(cli::help_option);
    rows.push_back(version_option);
    return rows;
}

// The options' lines of the usage, the texts from column 25 on.
std::string option_lines() {
    std::string lines;
    for (const cli::Option &row : option_rows())
        lines += frontend::usage_lines(frontend::option_head(row.letter, row.name, row.value),
                                       row.help, 25, frontend::LongHead::same_line);
    return lines;
}

void print_usage() {
    print_or_die(
        "Usage: zentak [-b BUS] [-a ADDRESS] [--json] COMMAND [ARGUMENTS]\n"
        "\n"
        "The zentak keypad-display module from the shell: find it, check the set-up,\n"
        "read and change the keypad settings, write to the display, read the keys and\n"
        "watch the channels while tuning.\n"
        "\n"
        "Options:\n"
        "%s",
        option_lines().c_str());
    print_or_die(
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
    const std::vector<cli::Option> rows = option_rows();
    const size_t help = rows.size() - 2, version = rows.size() - 1;
    // "+": the options end at the command, whose own options follow it
    // (the global ones may come there too).
    frontend::OptionScanner scanner(std::span<const cli::Option>(rows), "+:");
    for (;;) {
        std::string error;
        const int found = scanner.next(argc, argv, error);
        if (found == frontend::OptionScanner::end) break;
        if (found == frontend::OptionScanner::mistake)
            cli::fail_option(scanner, argv, "zentak --help lists them");
        const size_t row = static_cast<size_t>(found);
        if (row == help) {
            print_usage();
            flush_or_die();
            return cli::exit_ok;
        }
        if (row == version) {
            print_or_die("zentak %s (library %s)\n", ZENTAK_VERSION_STRING, zentak_version());
            flush_or_die();
            return cli::exit_ok;
        }
        cli::take_global_option(context, static_cast<cli::GlobalOption>(row), optarg);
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
