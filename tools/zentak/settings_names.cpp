// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The keypad settings' names and help (the rules of what cannot work are
// the front-end layer's, frontend/settings_rules.*).
#include <string>

#include "frontend/frontend.h"
#include "tools/zentak/cli.h"
#include "tools/zentak/settings.h"

namespace cli {

const KeypadSetting &require_setting(std::string_view name) {
    if (const KeypadSetting *setting = zentak::find_keypad_setting(name)) return *setting;
    std::string names;
    for (const KeypadSetting &s : zentak::keypad_settings)
        names += std::string(names.empty() ? "" : ", ") + s.name;
    fail(exit_usage, "no setting \"%.*s\"; the settings are %s (zentak help set says what each is)",
         static_cast<int>(name.size()), name.data(), names.c_str());
}

size_t index_of(const KeypadSetting &setting) {
    return static_cast<size_t>(&setting - zentak::keypad_settings);
}

void print_settings_help() {
    print_or_die(
        "\nSettings (by either name), where they lie in the settings memory, their\n"
        "range and unit:\n");
    for (const KeypadSetting &s : zentak::keypad_settings) {
        const bool two_names = std::string_view(s.name) != s.snake_name;
        print_or_die("  %s%s%s, at %u%s: 0 to %u %s\n      %s\n", s.name, two_names ? " or " : "",
                     two_names ? s.snake_name : "", s.address, s.bytes == 2 ? " and the next" : "",
                     s.max(), s.unit, s.meaning);
    }
}

void print_set_help() {
    print_settings_help();
    print_or_die(
        "\nSettings that cannot work, which set refuses (unless --force) and doctor\n"
        "reports:\n");
    for (const frontend::SettingsRuleText &rule : frontend::settings_rules())
        print_or_die("  %s\n      %s\n", rule.when, rule.effect);
}

}  // namespace cli
