// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The keypad settings as the command shows them: names from the library's
// table (zentak/compound.hpp), their help, and the combinations that cannot
// work (the front-end layer's rules, frontend/settings_rules.h), which doctor
// reports and set refuses.
#ifndef ZENTAK_TOOLS_ZENTAK_SETTINGS_H
#define ZENTAK_TOOLS_ZENTAK_SETTINGS_H

#include <array>
#include <bitset>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/settings_rules.h"
#include "zentak/compound.hpp"

namespace cli {

using frontend::setting_count;
using frontend::settings_problems;
using frontend::settings_to_check;
using frontend::SettingsProblem;
using frontend::SettingValues;
using zentak::KeypadSetting;

// The setting of that name in either spelling, or a usage error naming them.
const KeypadSetting &require_setting(std::string_view name);
// Its place in the table.
size_t index_of(const KeypadSetting &setting);

// Every setting: its names, range, unit and meaning (for help set and get).
void print_settings_help();
// The same, then the combinations that cannot work, from the front-end
// layer's rules (for help set; zentak(1) is checked against it).
void print_set_help();

class Session;

// The setting of that name in either spelling, or null.
inline const KeypadSetting *find_setting(std::string_view name) {
    return zentak::find_keypad_setting(name);
}
// A setting from the module; a failure ends the process (status 2), naming
// what was being done.
unsigned read_setting(const Session &session, const KeypadSetting &setting,
                      const char *doing = "reading the keypad settings");
// Writes each change, then reads every one back (zentak::write_keypad_settings).
// A failure ends the process (status 2), naming what was written, what not
// and what may be written in part; a value the module did not keep is an
// "Error: " line each, and the result is false. For one module of several
// (one_of_several), those values are one failure of that module instead.
bool write_settings(const Session &session, std::span<zentak::SettingChange> changes,
                    bool one_of_several = false);
// "trigger=120 hyst=18 (read back)": what each change read back.
std::string read_back_line(std::span<const zentak::SettingChange> changes);

}  // namespace cli

#endif
