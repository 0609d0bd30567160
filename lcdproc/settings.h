// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The driver's section of LCDd.conf: its values, their defaults, and the
// message for a value that cannot be used.
#ifndef ZENTAK_LCDPROC_SETTINGS_H
#define ZENTAK_LCDPROC_SETTINGS_H

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "zentak/charrom.h"

namespace zentak_lcdd {

constexpr uint8_t default_address = 0x3c;
constexpr int default_brightness = 1000;

// Key names for the module's key codes; "" leaves a code unmapped.
using KeyMap = std::array<std::string, 256>;
KeyMap default_key_map();

struct Settings {
    uint8_t address = default_address;
    std::string bus;                      // "" for the library's default bus
    int brightness = default_brightness;  // 0-1000, the backlight while it is on
    std::optional<int> contrast;          // 0-1000; none: the module keeps its own
    KeyMap keys = default_key_map();
    // Keys=module: the driver takes the module's keys; Keys=none: it leaves
    // them, e.g. to zentak_keyd, whose input device LCDd's linux_input reads.
    bool read_keys = true;
    // The display's character ROM, which the text LCDd sends is mapped to.
    zentak::rom::Rom rom = zentak::rom::Rom::a00;
    // Refresh=S: the whole screen sent again every S seconds (0: never), for
    // a module that may lose power between two transactions of the driver.
    unsigned refresh_s = 0;
    // KeyLossReport=S: while key reads keep failing, the key codes that may
    // be lost are totalled in the log at most every S seconds.
    unsigned key_loss_report_s = 60;
};

// The text of a key in the section, or null when it is absent.
using Lookup = std::function<const char *(const std::string &key)>;

// Settings from the section; false with a message naming the key and the
// values it takes when one cannot be used.
bool read_settings(const Lookup &lookup, Settings &settings, std::string &error);

// LCDd's 0-1000 scale to the module's byte.
uint8_t to_module_value(int promille);

}  // namespace zentak_lcdd

#endif
