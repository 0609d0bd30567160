// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The rules of what keypad settings cannot work, one set for every front end.
#include "frontend/settings_rules.h"

#include <string>

namespace frontend {

namespace {

size_t index_named(std::string_view name) {
    return static_cast<size_t>(zentak::find_keypad_setting(name) - zentak::keypad_settings);
}

// A rule, the settings it looks at, and how the help says it.
struct Rule {
    std::bitset<setting_count> involves;
    bool (*broken)(const SettingValues &v);
    SettingsProblem (*describe)(const SettingValues &v);
    SettingsRuleText text;
};

std::bitset<setting_count> named(std::initializer_list<std::string_view> names) {
    std::bitset<setting_count> set;
    for (std::string_view name : names) set.set(index_named(name));
    return set;
}

unsigned value_of(const SettingValues &v, std::string_view name) { return v[index_named(name)]; }

const Rule &trigger_zero() {
    static const Rule rule{named({"trigger"}),
                           [](const SettingValues &v) { return value_of(v, "trigger") == 0; },
                           [](const SettingValues &) {
                               return SettingsProblem{
                                   "keypad settings: trigger 0 counts every channel as touched",
                                   "set a trigger above the resting deltas (zentak monitor shows "
                                   "them), e.g. zentak set trigger=100"};
                           },
                           {"trigger 0", "every channel counts as touched"}};
    return rule;
}

const Rule &hysteresis_not_below_trigger() {
    static const Rule rule{
        named({"trigger", "hyst"}),
        [](const SettingValues &v) {
            const unsigned trigger = value_of(v, "trigger");
            return trigger != 0 && value_of(v, "hyst") >= trigger;
        },
        [](const SettingValues &v) {
            const unsigned trigger = value_of(v, "trigger");
            return SettingsProblem{
                "keypad settings: hyst " + std::to_string(value_of(v, "hyst")) +
                    " is not below trigger " + std::to_string(trigger) +
                    ", so a touched key never lets go",
                "set hyst below the trigger, e.g. zentak set hyst=" + std::to_string(trigger / 10)};
        },
        {"hyst not below trigger", "a touched key never lets go"}};
    return rule;
}

const Rule &no_key_room() {
    static const Rule rule{named({"keySize"}),
                           [](const SettingValues &v) { return value_of(v, "keySize") == 0; },
                           [](const SettingValues &) {
                               return SettingsProblem{
                                   "keypad settings: keySize 0 leaves no room for a key code",
                                   "set it, e.g. zentak set keySize=8"};
                           },
                           {"keySize 0", "the key buffer has no room for a code"}};
    return rule;
}

const Rule &debounce_zero() {
    static const Rule rule{
        named({"debounce"}),
        [](const SettingValues &v) { return value_of(v, "debounce") == 0; },
        [](const SettingValues &) {
            return SettingsProblem{
                "keypad settings: debounce 0 decodes a key from a single scan, so noise makes keys",
                "set it, e.g. zentak set debounce=3"};
        },
        {"debounce 0", "a key is decoded from a single scan, so noise makes keys"}};
    return rule;
}

const Rule *const rules[] = {&trigger_zero(), &hysteresis_not_below_trigger(), &no_key_room(),
                             &debounce_zero()};

bool erased(const SettingValues &values) {
    for (size_t i = 0; i < setting_count; ++i)
        if (values[i] != zentak::keypad_settings[i].max()) return false;
    return true;
}

}  // namespace

std::vector<SettingsRuleText> settings_rules() {
    std::vector<SettingsRuleText> texts;
    for (const Rule *rule : rules) texts.push_back(rule->text);
    return texts;
}

std::vector<SettingsProblem> settings_problems(const SettingValues &values) {
    if (erased(values))
        return {{"keypad settings: all blank (0xff), as an erased settings memory reads",
                 "write them, e.g. zentak set trigger=100 hyst=10 keySize=8"}};
    return settings_problems(values, std::bitset<setting_count>().set());
}

std::vector<SettingsProblem> settings_problems(const SettingValues &values,
                                               const std::bitset<setting_count> &changed) {
    std::vector<SettingsProblem> problems;
    for (const Rule *rule : rules)
        if ((rule->involves & changed).any() && rule->broken(values))
            problems.push_back(rule->describe(values));
    return problems;
}

std::bitset<setting_count> settings_to_check(const std::bitset<setting_count> &changed) {
    std::bitset<setting_count> needed;
    for (const Rule *rule : rules)
        if ((rule->involves & changed).any()) needed |= rule->involves;
    return needed;
}

}  // namespace frontend
