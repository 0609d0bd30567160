// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Commands that run for several modules at once (-a LIST, --all): each
// module's result on lines of its own under its address, a failure at one
// not stopping the others, and the worst status of them at the end.
#ifndef ZENTAK_TOOLS_ZENTAK_SEVERAL_H
#define ZENTAK_TOOLS_ZENTAK_SEVERAL_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/zentak/commands.h"

namespace cli {

// -a's text: one address, or two or more separated by commas, each by the
// one number rule; a usage error names the item that is wrong.
void take_addresses(Context &context, const char *text);

// Whether the context asks for more than one module.
bool names_several(const Context &context);

// Whether the command only reads the module (info, get, keys, monitor), so
// that without an address the one module on the bus serves.
bool only_reads(const Command &command);

// For a command that only reads and was given no address: the one zentak
// module that answers on the context's bus, named in a note on standard
// error (once a run). None, or several, is an error that says which answer.
uint8_t the_only_module(const Context &context);

// A usage error when the context asks for several and the command runs for
// one only.
void refuse_several_unless_taken(const Command &command, const Context &context);

// What one module's part of a command has to show: text lines, or with
// --json one object (as its text).
struct ModuleOutput {
    std::string text;
    std::string json;
};
using ModuleRun = std::function<ModuleOutput(const Context &one)>;

// Runs the command's part for the one module of the context, as a command
// for one always did, or else for each of several: the modules of -a in its
// order, or for --all every zentak module on the bus. With several, each
// line of a module's text follows its address ("0x3c: ..."; "0x3c: ok" when
// it has none), a failure is "0x3d: Error: ..." on standard error and the
// next module follows; --json gives an array of the objects, a failure as
// {"address": A, "error": TEXT}. Returns the worst status: exit_ok when
// every module did its part, exit_module when one failed.
int run_for_modules(const Context &context, const ModuleRun &run);

}  // namespace cli

#endif
