// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The commands of zentak: each takes its own arguments (argv[0] is the
// command's name) and returns the exit status; help texts beside them.
#ifndef ZENTAK_TOOLS_ZENTAK_COMMANDS_H
#define ZENTAK_TOOLS_ZENTAK_COMMANDS_H

#include <functional>
#include <span>

#include "tools/zentak/cli.h"

namespace cli {

using Run = int (*)(const Context &, int argc, char **argv);

struct Command {
    const char *name;
    Run run;
    const char *synopsis;           // the arguments after the name
    const char *summary;            // one line for the list
    const char *help;               // the whole description
    void (*more_help)() = nullptr;  // prints what follows it, from a table
};

// Every command, in the order --help lists them.
std::span<const Command> commands();
const Command *find_command(const char *name);
// The command of that name, or a usage error that points to --help.
const Command &require_command(const char *name);

// "Usage: zentak [OPTIONS] NAME SYNOPSIS" and the command's help.
void print_command_help(const Command &command);

// Parses a command's own options (getopt_long over argc/argv, which start
// with the command's name); --help prints its help and exits 0, a wrong
// option is a usage error. Returns the index of the first operand.
struct Option {
    const char *name;
    bool has_value;
    int key;
};
using OptionHandler = std::function<void(int key, const char *value)>;
// The key of --all, which has no letter.
inline constexpr int all_option = 0x100;
// The global options (-b, -a, --all, --json) are taken among a command's own too,
// into the context that global_options_into() named (main's); no command
// has an option of those names, so either place means the same.
bool take_global_option(Context &context, int key, const char *value);
// The key of --rom, which has no short form.
inline constexpr int rom_option = 0x101;
void global_options_into(Context &context);
// A usage error when context asks for JSON and command has none.
void refuse_json_unless_spoken(const Command &command, const Context &context);
int parse_command_options(const Command &command, int argc, char **argv,
                          std::span<const Option> options, const OptionHandler &handler);

int run_detect(const Context &, int argc, char **argv);
int run_doctor(const Context &, int argc, char **argv);
int run_info(const Context &, int argc, char **argv);
int run_get(const Context &, int argc, char **argv);
int run_set(const Context &, int argc, char **argv);
int run_print(const Context &, int argc, char **argv);
int run_clear(const Context &, int argc, char **argv);
int run_backlight(const Context &, int argc, char **argv);
int run_contrast(const Context &, int argc, char **argv);
int run_mode(const Context &, int argc, char **argv);
int run_reset(const Context &, int argc, char **argv);
int run_char(const Context &, int argc, char **argv);
int run_charmap(const Context &, int argc, char **argv);
int run_keys(const Context &, int argc, char **argv);
int run_monitor(const Context &, int argc, char **argv);
int run_tune(const Context &, int argc, char **argv);

}  // namespace cli

#endif
