// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The combinations of keypad settings that cannot work, one rule set for
// every front end: the command's set refuses them and its doctor reports
// them, and the daemons refuse them the same way.
#ifndef ZENTAK_TOOLS_SETTINGS_RULES_H
#define ZENTAK_TOOLS_SETTINGS_RULES_H

#include <array>
#include <bitset>
#include <cstddef>
#include <string>
#include <vector>

#include "zentak/compound.hpp"

namespace frontend {

inline constexpr size_t setting_count = std::size(zentak::keypad_settings);
using SettingValues = std::array<unsigned, setting_count>;  // in the table's order

struct SettingsProblem {
    std::string what, fix;  // fix in the zentak command's words
};

// Why settings with these values cannot work, one problem each; none when
// they can. With only the settings in changed (set's question: does this
// change leave them unusable?) a rule counts only where it involves one of
// them, and an erased settings memory is no question of a change.
std::vector<SettingsProblem> settings_problems(const SettingValues &values);
std::vector<SettingsProblem> settings_problems(const SettingValues &values,
                                               const std::bitset<setting_count> &changed);
// The settings those rules of the changed ones look at.
std::bitset<setting_count> settings_to_check(const std::bitset<setting_count> &changed);

// Each rule as the help and the man pages say it: the combination ("hyst
// not below trigger") and what it does to the keypad.
struct SettingsRuleText {
    const char *when, *effect;
};
std::vector<SettingsRuleText> settings_rules();

}  // namespace frontend

#endif
