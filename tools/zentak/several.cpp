// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "tools/zentak/several.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>

#include <nlohmann/json.hpp>

#include "frontend/frontend.h"
#include "tools/zentak/buses.h"

namespace cli {

namespace {

// The commands whose part for one module makes sense for many.
constexpr const char *several_commands[] = {"print", "clear", "backlight", "info", "set"};

// The commands that only read the module (taking its waiting keys counts as
// reading them): without an address, the only module on the bus is meant.
// Every other command writes and keeps needing one.
constexpr const char *reading_commands[] = {"info", "get", "keys", "monitor"};

bool named_in(const char *name, std::span<const char *const> names) {
    for (const char *n : names)
        if (std::strcmp(n, name) == 0) return true;
    return false;
}

// Every address on the bus that answers as a zentak module, as detect -y
// finds them: the addresses that answer a read, then asked for their
// version and ID, so that no other chip is sent display commands.
std::vector<uint8_t> modules_on_bus(const Context &context) {
    const std::string bus = bus_path(context);
    // The scan comes first and finds what answers; identify then fills in f.zentak for the
    // addresses that remain.
    BusScan scan = probe(bus);
    if (scan.error != 0) {
        const std::string hint = hint_for(scan.error);
        fail(exit_module, "cannot %s the I2C bus %s for modules: %s%s%s",
             scan.opened ? "scan" : "open", bus.c_str(), std::strerror(scan.error),
             hint.empty() ? "" : "; ", hint.c_str());
    }
    std::vector<uint8_t> modules;
    for (Found &f : scan.found) {
        // An address in use is passed over before identify, so it is neither asked for its ID nor
        // mentioned in a note.
        if (f.in_use) continue;
        identify(bus, f);
        if (f.zentak)
            modules.push_back(static_cast<uint8_t>(f.address));
        else
            frontend::note("0x%02x on %s answers, but not as a zentak module: left alone",
                           f.address, bus.c_str());
    }
    // Ending here means the caller's loop has at least one module, so --all cannot succeed by
    // doing nothing.
    if (modules.empty())
        fail(exit_module, "no zentak module answers on %s; zentak detect -y lists what does",
             bus.c_str());
    return modules;
}

// Declared apart from its definition to carry the format attribute, which lets the compiler check
// the arguments from the third on against the second.
void report_under(uint8_t address, const char *format, ...)  // NOLINT(cert-dcl50-cpp)
    __attribute__((format(printf, 2, 3)));
void report_under(uint8_t address, const char *format, ...) {  // NOLINT(cert-dcl50-cpp)
    // The label takes 13 characters and the null byte, as in "0x3c: Error: ", so 16 is enough for
    // a two-digit address.
    char label[16];
    std::snprintf(label, sizeof label, "0x%02x: Error: ", address);
    std::va_list args;
    va_start(args, format);
    frontend::report(label, format, args);
    va_end(args);
}

void print_under(uint8_t address, const std::string &text) {
    if (text.empty()) {
        print_or_die("0x%02x: ok\n", address);
        return;
    }
    size_t from = 0;
    // A final newline ends the last line and does not start another: "a\nb\n" gives two lines, and
    // so does "a\nb". An empty line in the middle is still printed, under its address.
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        print_or_die("0x%02x: %.*s\n", address, static_cast<int>(end - from), text.data() + from);
        from = end + 1;
    }
}

}  // namespace

// Starts by clearing what an earlier -a or --all left, so the last one given counts. Afterwards
// either address is set and the list is empty, or address is -1 and the list holds the modules;
// names_several tells the two apart by the list.
void take_addresses(Context &context, const char *text) {
    context.addresses.clear();
    context.all = false;
    if (!std::strchr(text, ',')) {
        context.address = frontend::parse_address_or_die(text, "-a");
        return;
    }
    context.address = -1;
    const std::string list = text;
    size_t from = 0;
    while (true) {
        // Without a further comma find gives npos, which min turns into the text's length, so the
        // last item needs no case of its own. For "0x3c,0x3d" the items end at 4 and 9. After
        // "0x3c," the next item starts at the very end, comes out empty and is refused.
        const size_t comma = std::min(list.find(',', from), list.size());
        const std::string item = list.substr(from, comma - from);
        if (item.empty())
            fail(exit_usage, "-a %s: an address is missing; give them as 0x3c,0x3d", text);
        const uint8_t address = frontend::parse_address_or_die(item.c_str(), "-a");
        // Compares the parsed numbers, not the text, so two spellings of one address count as the
        // same.
        if (std::find(context.addresses.begin(), context.addresses.end(), address) !=
            context.addresses.end())
            fail(exit_usage, "-a %s: 0x%02x is given twice", text, address);
        context.addresses.push_back(address);
        if (comma == list.size()) break;
        from = comma + 1;
    }
}

bool names_several(const Context &context) { return context.all || !context.addresses.empty(); }

void refuse_several_unless_taken(const Command &command, const Context &context) {
    if (!names_several(context) || named_in(command.name, several_commands)) return;
    fail(exit_usage,
         "%s works on one module; %s is for print, clear, backlight, info and set (give -a "
         "ADDRESS)",
         command.name, context.all ? "--all" : "a list of addresses");
}

bool only_reads(const Command &command) { return named_in(command.name, reading_commands); }

uint8_t the_only_module(const Context &context) {
    // A command may ask more than once (its session and its key claim):
    // the bus is scanned and the choice said once.
    static std::optional<uint8_t> chosen;
    if (chosen) return *chosen;
    const std::string bus = bus_path(context);
    const std::vector<uint8_t> modules = modules_on_bus(context);
    if (modules.size() > 1) {
        std::string list;
        for (const uint8_t address : modules) {
            char item[8];
            std::snprintf(item, sizeof item, "%s0x%02x", list.empty() ? "" : ", ", address);
            list += item;
        }
        fail(exit_usage,
             "no module address, and %zu zentak modules answer on %s (%s): give -a "
             "ADDRESS or set ZENTAK_ADDRESS",
             modules.size(), bus.c_str(), list.c_str());
    }
    frontend::note("no address given; 0x%02x is the one zentak module that answers on %s",
                   modules[0], bus.c_str());
    chosen = modules[0];
    return *chosen;
}

int run_for_modules(const Context &context, const ModuleRun &run) {
    if (!names_several(context)) {
        // Nothing is caught on this path: a failure inside run does not come back as a status, so
        // reaching the return means exit_ok.
        const ModuleOutput output = run(context);
        if (context.json)
            print_or_die("%s\n", output.json.c_str());
        else
            print_or_die("%s", output.text.c_str());
        return exit_ok;
    }
    // A bus text that names no bus is wrong for every module alike: said
    // once, before any of them.
    bus_path(context);
    const std::vector<uint8_t> addresses =
        context.all ? modules_on_bus(context) : context.addresses;
    int worst = exit_ok;
    nlohmann::ordered_json results = nlohmann::ordered_json::array();
    for (const uint8_t address : addresses) {
        // The copy names a single module, with the list and all cleared, so names_several is false
        // for whatever run does with it.
        Context one = context;
        one.address = address;
        one.addresses.clear();
        one.all = false;
        try {
            // Lives just as long as the try block and is already destroyed when the handler below
            // runs. It must stand before run, whose failure is to arrive here as a ModuleFailure
            // instead of stopping the loop.
            const FailureAtOneModule raise;
            const ModuleOutput output = run(one);
            if (context.json)
                results.push_back(nlohmann::ordered_json::parse(output.json));
            else
                print_under(address, output.text);
        } catch (const ModuleFailure &failure) {
            // Relies on a worse status being the larger number; a later success cannot lower it.
            worst = std::max(worst, failure.status);
            report_under(address, "%s", failure.text.c_str());
            if (context.json) results.push_back({{"address", address}, {"error", failure.text}});
        }
    }
    // Printed once after the loop, since the array has to be complete to be valid JSON; text lines
    // went out module by module.
    if (context.json) print_or_die("%s\n", results.dump(2).c_str());
    return worst;
}

}  // namespace cli
