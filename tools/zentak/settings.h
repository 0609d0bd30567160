// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The keypad settings by name: where they lie in the settings memory, their
// width, and the library operation that writes each.
#ifndef ZENTAK_TOOLS_ZENTAK_SETTINGS_H
#define ZENTAK_TOOLS_ZENTAK_SETTINGS_H

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace cli {

struct Setting {
    const char *name;
    uint8_t address;  // of the high byte for a 16-bit setting
    int bytes;        // 1 or 2
    void (*write)(int handle, unsigned value);
};

const std::array<Setting, 8> &settings();
const Setting *find_setting(std::string_view name);
// A usage error naming the settings when there is none of that name.
const Setting &require_setting(std::string_view name);
// From the settings memory, high byte first; failures show in zentak_error().
unsigned read_setting(int handle, const Setting &setting);

class Session;
struct Change {
    const Setting *setting;
    unsigned value;
};
// Writes each change, then reads every one back. A failed transaction ends
// the process (status 2); a value the module did not keep is an "Error: "
// line each, and the result is false.
bool write_settings(const Session &session, std::span<const Change> changes);

}  // namespace cli

#endif
