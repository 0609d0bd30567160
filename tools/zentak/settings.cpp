// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// info, get and set: the module's identity and its keypad settings.
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/startup.h"
#include "tools/zentak/commands.h"
#include "tools/zentak/settings.h"
#include "zentak/zentak.h"

namespace cli {

namespace {

void print_json(const nlohmann::ordered_json &value) {
    print_or_die("%s\n", value.dump(2).c_str());
}

void no_operands(const Command &command, int argc, char **argv) {
    const int first = parse_command_options(command, argc, argv, {}, [](int, const char *) {});
    if (first < argc)
        fail(exit_usage, "%s takes no arguments (\"%s\"); zentak help %s", command.name,
             argv[first], command.name);
}

}  // namespace

const std::array<Setting, 8> &settings() {
    static const std::array<Setting, 8> table{{
        {"trigger", 18, 2, [](int h, unsigned v) { trigger(h, static_cast<uint16_t>(v)); }},
        {"hyst", 20, 1, [](int h, unsigned v) { hyst(h, static_cast<uint8_t>(v)); }},
        {"keyPtr", 21, 1, [](int h, unsigned v) { keyPtr(h, static_cast<uint8_t>(v)); }},
        {"keySize", 22, 1, [](int h, unsigned v) { keySize(h, static_cast<uint8_t>(v)); }},
        {"debounce", 23, 1, [](int h, unsigned v) { debounce(h, static_cast<uint8_t>(v)); }},
        {"repeat", 24, 2, [](int h, unsigned v) { repeat(h, static_cast<uint16_t>(v)); }},
        {"timebase", 26, 1, [](int h, unsigned v) { timebase(h, static_cast<uint8_t>(v)); }},
        {"defaultBL", 27, 1, [](int h, unsigned v) { defaultBL(h, static_cast<uint8_t>(v)); }},
    }};
    return table;
}

const Setting *find_setting(std::string_view name) {
    for (const Setting &s : settings())
        if (name == s.name) return &s;
    return nullptr;
}

unsigned read_setting(int handle, const Setting &setting) {
    unsigned value = 0;
    for (int i = 0; i < setting.bytes; ++i)
        value = value << 8 | EEread(handle, static_cast<uint8_t>(setting.address + i));
    return value;
}

const Setting &require_setting(std::string_view name) {
    if (const Setting *setting = find_setting(name)) return *setting;
    std::string names;
    for (const Setting &s : settings()) names += std::string(names.empty() ? "" : ", ") + s.name;
    fail(exit_usage, "no setting \"%.*s\"; the settings are %s", static_cast<int>(name.size()),
         name.data(), names.c_str());
}

int run_info(const Context &context, int argc, char **argv) {
    no_operands(*find_command("info"), argc, argv);
    Session session(context);
    session.begin();
    char version[32] = "";
    Version(session.handle(), version);
    session.check("reading the firmware version");
    const uint16_t id = ID(session.handle());
    session.check("reading the device ID");
    std::vector<unsigned> values;
    for (const Setting &s : settings()) values.push_back(read_setting(session.handle(), s));
    session.check("reading the keypad settings");
    if (context.json) {
        nlohmann::ordered_json out = {
            {"address", session.address()}, {"version", version}, {"id", id}};
        out["settings"] = nlohmann::ordered_json::object();
        for (size_t i = 0; i < values.size(); ++i) out["settings"][settings()[i].name] = values[i];
        print_json(out);
        return exit_ok;
    }
    print_or_die("address           0x%02x\nfirmware version  %s\ndevice ID         0x%04x\n",
                 session.address(), version, id);
    for (size_t i = 0; i < values.size(); ++i)
        print_or_die("%-17s %u\n", settings()[i].name, values[i]);
    return exit_ok;
}

int run_get(const Context &context, int argc, char **argv) {
    const Command &command = *find_command("get");
    const int first = parse_command_options(command, argc, argv, {}, [](int, const char *) {});
    if (first >= argc) fail(exit_usage, "get needs a SETTING; zentak help get lists them");
    std::vector<const Setting *> wanted;
    for (int i = first; i < argc; ++i) wanted.push_back(&require_setting(argv[i]));
    Session session(context);
    session.begin();
    std::vector<unsigned> values;
    for (const Setting *s : wanted) values.push_back(read_setting(session.handle(), *s));
    session.check("reading the keypad settings");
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
    const int first = parse_command_options(command, argc, argv, {}, [](int, const char *) {});
    if (first >= argc) fail(exit_usage, "set needs SETTING=VALUE; zentak help set");
    std::vector<Change> changes;
    for (int i = first; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const size_t equals = argument.find('=');
        if (equals == std::string_view::npos)
            fail(exit_usage, "\"%s\" is no SETTING=VALUE, e.g. trigger=120", argv[i]);
        const Setting &s = require_setting(argument.substr(0, equals));
        const long high = s.bytes == 2 ? 65535 : 255;
        changes.push_back(
            {&s, static_cast<unsigned>(parse_number(argv[i] + equals + 1, 0, high, s.name))});
    }
    const Session session(context);
    return write_settings(session, changes) ? exit_ok : exit_module;
}

bool write_settings(const Session &session, std::span<const Change> changes) {
    session.begin();
    for (const Change &c : changes) c.setting->write(session.handle(), c.value);
    session.check("writing the keypad settings");
    bool all_kept = true;
    for (const Change &c : changes) {
        const unsigned read = read_setting(session.handle(), *c.setting);
        session.check("reading the keypad settings back");
        if (read != c.value) {
            std::fflush(stdout);
            std::fprintf(stderr,
                         "Error: %s reads back %u after %u was written: the module did not keep "
                         "it; check that nothing else writes the settings, and the address\n",
                         c.setting->name, read, c.value);
            all_kept = false;
        }
    }
    return all_kept;
}

}  // namespace cli
