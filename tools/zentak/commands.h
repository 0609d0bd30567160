// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The commands of zentak: each takes its own arguments (argv[0] is the
// command's name) and returns the exit status; help texts beside them.
#ifndef ZENTAK_TOOLS_ZENTAK_COMMANDS_H
#define ZENTAK_TOOLS_ZENTAK_COMMANDS_H

#include <functional>
#include <span>
#include <string>

#include "frontend/command_line.h"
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

// A row of a table of options: a command's own, or those every command
// takes (global_options()).
struct Option {
    const char *name;
    // Its short form: every command option has one (only detect's -y is in
    // its help), and it is the key the command's handler is given.
    char letter;
    const char *value = nullptr;  // what the usage calls its value; nullptr for a flag
    const char *help = nullptr;   // its lines in zentak --help, each ending in a line break
};
using OptionHandler = std::function<void(int key, const char *value)>;

// The options every command takes, also before it (-b, -a, --all, --json,
// --rom), in the order zentak --help lists them: the same table parses
// them and gives the usage their lines.
enum GlobalOption : size_t { bus_option, address_option, all_option, json_option, rom_option };
std::span<const Option> global_options();
// --help, which the usage lists after them.
extern const Option help_option;
// Takes a global option into context: a wrong value stops the run here.
void take_global_option(Context &context, GlobalOption which, const char *value);
// The complaint about the option scanner's last mistake, then where the
// options are listed (e.g. "zentak help info").
[[noreturn]] void fail_option(const frontend::OptionScanner &scanner, char **argv,
                              const std::string &where);
// The context that a command's global options go into (main's); no command
// has an option of those names, so either place means the same.
void global_options_into(Context &context);
// A usage error when context asks for JSON and command has none.
void refuse_json_unless_spoken(const Command &command, const Context &context);
// Parses a command's own options, and the global ones, over argc/argv,
// which start with the command's name; --help prints its help and exits 0,
// a wrong option is a usage error. Returns the index of the first operand.
int parse_command_options(const Command &command, int argc, char **argv,
                          std::span<const Option> options, const OptionHandler &handler);
// A usage error naming argv[first] when there is one: for a command that
// takes no arguments after its options.
void refuse_operands(const Command &command, int argc, char **argv, int first);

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
