// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// info, get and set: the module's identity and its keypad settings.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frontend/frontend.h"
#include "tools/zentak/commands.h"
#include "tools/zentak/settings.h"
#include "tools/zentak/several.h"
#include "zentak/compound.hpp"
#include "zentak/zentak.h"

namespace cli {

namespace {

void print_json(const nlohmann::ordered_json &value) {
    print_or_die("%s\n", value.dump(2).c_str());
}

void no_operands(const Command &command, int argc, char **argv) {
    refuse_operands(command, argc, argv,
                    parse_command_options(command, argc, argv, {}, [](int, const char *) {}));
}

std::string names(std::span<const zentak::SettingChange> changes, size_t from, size_t to) {
    std::string text;
    for (size_t i = from; i < to; ++i)
        text += std::string(text.empty() ? "" : ", ") + changes[i].setting->name;
    return text.empty() ? "none" : text;
}

// A failure part-way through set: what the module now holds, as far as it
// can be known.
[[noreturn]] void fail_set(const Session &session, std::span<const zentak::SettingChange> changes,
                           const zentak::SettingsWritten &done) {
    std::string hint = hint_for(done.error);
    const char *reason = std::strerror(done.error);
    // A bus that failed, rather than a module that is not there: its class,
    // its own status and what to check.
    const int fault = zentak_fault_class(done.error);
    const bool bus = fault == ZENTAK_FAULT_TRANSIENT || fault == ZENTAK_FAULT_ADAPTER_GONE;
    const int status = bus ? exit_bus : exit_module;
    const std::string failed =
        bus ? std::string("bus error (") + zentak_fault_name(fault) + ") with the module at"
            : "no answer from the module at";
    if (bus)
        hint = fault == ZENTAK_FAULT_TRANSIENT
                   ? "check the wiring (short wires, pull-ups) and the bus clock (zentak doctor)"
                   : "check that the I2C adapter is still there and its driver loaded";
    if (done.written < changes.size()) {
        const char *torn = changes[done.written].setting->name;
        fail(status,
             "%s 0x%02x while writing %s: %s%s%s. Written: %s; not written: %s; %s may be "
             "written in part: check it (zentak get %s)",
             failed.c_str(), session.address(), torn, reason, hint.empty() ? "" : "; ",
             hint.c_str(), names(changes, 0, done.written).c_str(),
             names(changes, done.written + 1, changes.size()).c_str(), torn, torn);
    }
    fail(status, "%s 0x%02x while reading %s back: %s%s%s. Written: %s; read back: %s",
         failed.c_str(), session.address(), changes[done.read_back].setting->name, reason,
         hint.empty() ? "" : "; ", hint.c_str(), names(changes, 0, changes.size()).c_str(),
         names(changes, 0, done.read_back).c_str());
}

// What this run's connection met on the bus, for a script to watch a board
// whose bus fails now and then.
nlohmann::ordered_json bus_counts(int handle) {
    zentak_fault_counts counts{};
    zentak_faults(handle, &counts);
    // Keys for scripts, in the order of the classes from ZENTAK_FAULT_TRANSIENT.
    static constexpr const char *keys[] = {"transient", "no_answer", "adapter_gone", "not_i2c",
                                           "busy",      "access",    "usage",        "other"};
    static_assert(std::size(keys) == ZENTAK_FAULT_CLASSES - 1);
    nlohmann::ordered_json failures = nlohmann::ordered_json::object();
    for (size_t i = 0; i < std::size(keys); ++i) failures[keys[i]] = counts.failures[i + 1];
    return {{"failures", failures},
            {"retries", counts.retries},
            {"recovered", counts.recovered},
            {"retry", zentak_retry(handle)}};
}

}  // namespace

int run_info(const Context &context, int argc, char **argv) {
    no_operands(*find_command("info"), argc, argv);
    return run_for_modules(context, [](const Context &one) {
        Session session(one);
        session.begin();
        char version[32] = "";
        Version(session.handle(), version);
        session.check("reading the firmware version");
        const uint16_t id = ID(session.handle());
        session.check("reading the device ID");
        std::vector<unsigned> values;
        for (const KeypadSetting &s : zentak::keypad_settings)
            values.push_back(read_setting(session, s, "reading the keypad settings"));
        ModuleOutput output;
        if (one.json) {
            nlohmann::ordered_json out = {
                {"address", session.address()}, {"version", version}, {"id", id}};
            out["settings"] = nlohmann::ordered_json::object();
            for (size_t i = 0; i < values.size(); ++i)
                out["settings"][zentak::keypad_settings[i].name] = values[i];
            out["bus"] = bus_counts(session.handle());
            output.json = out.dump(2);
            return output;
        }
        char line[96];
        std::snprintf(line, sizeof line,
                      "address           0x%02x\nfirmware version  %s\ndevice ID         0x%04x\n",
                      session.address(), version, id);
        output.text = line;
        for (size_t i = 0; i < values.size(); ++i) {
            std::snprintf(line, sizeof line, "%-17s %u\n", zentak::keypad_settings[i].name,
                          values[i]);
            output.text += line;
        }
        return output;
    });
}

int run_get(const Context &context, int argc, char **argv) {
    const Command &command = *find_command("get");
    const int first = parse_command_options(command, argc, argv, {}, [](int, const char *) {});
    if (first >= argc) fail(exit_usage, "get needs a SETTING; zentak help get lists them");
    std::vector<const KeypadSetting *> wanted;
    for (int i = first; i < argc; ++i) wanted.push_back(&require_setting(argv[i]));
    Session session(context);
    std::vector<unsigned> values;
    for (const KeypadSetting *s : wanted)
        values.push_back(read_setting(session, *s, "reading the keypad settings"));
    if (context.json) {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        for (size_t i = 0; i < wanted.size(); ++i) out[wanted[i]->name] = values[i];
        print_json(out);
        return exit_ok;
    }
    for (unsigned v : values) print_or_die("%u\n", v);
    return exit_ok;
}

int run_set(const Context &context, int argc, char **argv) {
    const Command &command = *find_command("set");
    bool force = false;
    const Option options[] = {{"force", 'f'}};
    const int first = parse_command_options(command, argc, argv, options,
                                            [&](int, const char *) { force = true; });
    if (first >= argc) fail(exit_usage, "set needs SETTING=VALUE; zentak help set");
    std::vector<zentak::SettingChange> changes;
    std::bitset<setting_count> changed;
    SettingValues values{};
    for (int i = first; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const size_t equals = argument.find('=');
        if (equals == std::string_view::npos)
            fail(exit_usage, "\"%s\" is no SETTING=VALUE, e.g. trigger=120", argv[i]);
        const KeypadSetting &s = require_setting(argument.substr(0, equals));
        const size_t at = index_of(s);
        if (changed.test(at)) fail(exit_usage, "%s is given twice; give each setting once", s.name);
        changed.set(at);
        values[at] = static_cast<unsigned>(parse_number(argv[i] + equals + 1, 0, s.max(), s.name));
        changes.push_back({&s, static_cast<uint16_t>(values[at])});
    }

    // With several modules (a fleet tuned alike) each is checked, written and
    // read back on its own: one line each, a failure at one not stopping the
    // rest.
    const bool several = names_several(context);
    int status = exit_ok;
    const int worst = run_for_modules(context, [&](const Context &one) {
        Session session(one);
        SettingValues those = values;
        if (!force) {
            // What the change leaves: the settings its rules look at that it
            // does not give come from the module.
            const std::bitset<setting_count> needed = settings_to_check(changed) & ~changed;
            for (size_t i = 0; i < setting_count; ++i)
                if (needed.test(i))
                    those[i] = read_setting(session, zentak::keypad_settings[i],
                                            "reading the keypad settings (nothing was written)");
            const std::vector<SettingsProblem> problems = settings_problems(those, changed);
            if (!problems.empty()) {
                std::string why;
                for (const SettingsProblem &p : problems) why += p.what + "; " + p.fix + ". ";
                fail(exit_usage, "%sNothing was written; --force writes it anyway", why.c_str());
            }
        }
        std::vector<zentak::SettingChange> these = changes;
        if (!write_settings(session, these, several)) status = exit_module;
        ModuleOutput output;
        if (several) output.text = read_back_line(these);
        return output;
    });
    return std::max(worst, status);
}

unsigned read_setting(const Session &session, const KeypadSetting &setting, const char *doing) {
    const zentak::SettingRead read = zentak::read_keypad_setting(session.handle(), setting);
    if (read.error != 0) session.fail_with(read.error, doing);
    return read.value;
}

bool write_settings(const Session &session, std::span<zentak::SettingChange> changes,
                    bool one_of_several) {
    const zentak::SettingsWritten done = zentak::write_keypad_settings(session.handle(), changes);
    if (done.error != 0) fail_set(session, changes, done);
    bool all_kept = true;
    std::string not_kept;
    for (const zentak::SettingChange &c : changes) {
        if (c.kept()) continue;
        all_kept = false;
        char text[256];
        std::snprintf(text, sizeof text,
                      "%s reads back %u after %u was written: the module did not keep it; check "
                      "that nothing else writes the settings, and the address",
                      c.setting->name, c.read_back, c.value);
        if (one_of_several) {
            not_kept += not_kept.empty() ? text : std::string("; ") + text;
        } else {
            std::fflush(stdout);
            std::fprintf(stderr, "Error: %s\n", text);
        }
    }
    // One of several says it on its one line under its address.
    if (!not_kept.empty()) fail(exit_module, "%s", not_kept.c_str());
    return all_kept;
}

std::string read_back_line(std::span<const zentak::SettingChange> changes) {
    std::string line;
    for (const zentak::SettingChange &c : changes)
        line += (line.empty() ? "" : " ") + std::string(c.setting->name) + "=" +
                std::to_string(c.read_back);
    return line + " (read back)";
}

}  // namespace cli
