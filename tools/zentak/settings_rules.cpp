// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The keypad settings' names, help and the rules of what cannot work.
#include <string>

#include "tools/frontend.h"
#include "tools/zentak/cli.h"
#include "tools/zentak/settings.h"

namespace cli {

namespace {

// The name must be one the table holds, since the lookup's result is dereferenced without a test
// for null. The rules below pass literal names, so a setting renamed in the table has to be
// renamed in them too.
size_t index_named(std::string_view name) { return index_of(*zentak::find_keypad_setting(name)); }

// A rule and the settings it looks at.
struct Rule {
    // Has to name each setting that broken reads: settings_to_check builds its answer from this
    // set, and a change to a setting left out would not bring the rule into play.
    std::bitset<setting_count> involves;
    bool (*broken)(const SettingValues &v);
    // settings_problems calls this after broken has returned true for the same values.
    SettingsProblem (*describe)(const SettingValues &v);
};

std::bitset<setting_count> named(std::initializer_list<std::string_view> names) {
    std::bitset<setting_count> set;
    for (std::string_view name : names) set.set(index_named(name));
    return set;
}

unsigned value_of(const SettingValues &v, std::string_view name) { return v[index_named(name)]; }

const Rule &trigger_zero() {
    static const Rule rule{
        named({"trigger"}), [](const SettingValues &v) { return value_of(v, "trigger") == 0; },
        [](const SettingValues &) {
            return SettingsProblem{"keypad settings: trigger 0 counts every channel as touched",
                                   "set a trigger above the resting deltas (zentak monitor shows "
                                   "them), e.g. zentak set trigger=100"};
        }};
    return rule;
}

const Rule &hysteresis_not_below_trigger() {
    static const Rule rule{
        named({"trigger", "hyst"}),
        [](const SettingValues &v) {
            // Trigger 0 is left to trigger_zero: an unsigned hyst is at least 0, so without that
            // test both rules would report one cause. Equal values break this rule as well: with
            // trigger 100, hyst 100 is reported and hyst 99 is not.
            const unsigned trigger = value_of(v, "trigger");
            return trigger != 0 && value_of(v, "hyst") >= trigger;
        },
        [](const SettingValues &v) {
            // A tenth, by integer division, is below any nonzero trigger: 100 suggests hyst=10,
            // and 5 suggests hyst=0.
            const unsigned trigger = value_of(v, "trigger");
            return SettingsProblem{
                "keypad settings: hyst " + std::to_string(value_of(v, "hyst")) +
                    " is not below trigger " + std::to_string(trigger) +
                    ", so a touched key never lets go",
                "set hyst below the trigger, e.g. zentak set hyst=" + std::to_string(trigger / 10)};
        }};
    return rule;
}

const Rule &no_key_room() {
    static const Rule rule{
        named({"keySize"}), [](const SettingValues &v) { return value_of(v, "keySize") == 0; },
        [](const SettingValues &) {
            return SettingsProblem{"keypad settings: keySize 0 leaves no room for a key code",
                                   "set it, e.g. zentak set keySize=8"};
        }};
    return rule;
}

// Problems are reported in this order, and a rule takes effect once it is listed here.
const Rule *const rules[] = {&trigger_zero(), &hysteresis_not_below_trigger(), &no_key_room()};

bool erased(const SettingValues &values) {
    for (size_t i = 0; i < setting_count; ++i)
        if (values[i] != zentak::keypad_settings[i].max()) return false;
    return true;
}

}  // namespace

const KeypadSetting &require_setting(std::string_view name) {
    if (const KeypadSetting *setting = zentak::find_keypad_setting(name)) return *setting;
    std::string names;
    for (const KeypadSetting &s : zentak::keypad_settings)
        names += std::string(names.empty() ? "" : ", ") + s.name;
    // The call must not return, as there is no setting to hand back after it. The name is printed
    // by length because a string_view need not end in a null byte.
    fail(exit_usage, "no setting \"%.*s\"; the settings are %s (zentak help set says what each is)",
         static_cast<int>(name.size()), name.data(), names.c_str());
}

// Works by pointer distance from the table's start, so the reference must be to an element of the
// table itself, not to a copy of one.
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

std::vector<SettingsProblem> settings_problems(const SettingValues &values) {
    // Returns before the rules run, so a blank memory gives this one problem instead of whatever
    // its values happen to break.
    if (erased(values))
        return {{"keypad settings: all blank (0xff), as an erased settings memory reads",
                 "write them, e.g. zentak set trigger=100 hyst=10 keySize=8"}};
    // With all bits set each rule counts, since each involves at least one setting.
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

// A change to hyst alone gives trigger and hyst, because their rule compares the two; a change to
// debounce gives the empty set, as no rule looks at it.
std::bitset<setting_count> settings_to_check(const std::bitset<setting_count> &changed) {
    std::bitset<setting_count> needed;
    for (const Rule *rule : rules)
        if ((rule->involves & changed).any()) needed |= rule->involves;
    return needed;
}

}  // namespace cli
