// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The keypad settings as the command shows them: names from the library's
// table (zentak/compound.hpp), their help, and the combinations that cannot
// work, which doctor reports and set refuses.
#ifndef ZENTAK_TOOLS_ZENTAK_SETTINGS_H
#define ZENTAK_TOOLS_ZENTAK_SETTINGS_H

#include <array>
#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "zentak/compound.hpp"

namespace cli {

using zentak::KeypadSetting;
inline constexpr size_t setting_count = std::size(zentak::keypad_settings);
using SettingValues = std::array<unsigned, setting_count>;  // in the table's order

// The setting of that name in either spelling, or a usage error naming them.
const KeypadSetting &require_setting(std::string_view name);
// Its place in the table.
size_t index_of(const KeypadSetting &setting);

// Every setting: its names, range, unit and meaning (for help set and get).
void print_settings_help();

struct SettingsProblem {
    std::string what, fix;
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

}  // namespace cli

#endif
