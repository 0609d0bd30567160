// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Reading the [zentak] section of LCDd.conf.
#include "lcdproc/settings.h"

#include <cerrno>
#include <cstdlib>

namespace zentak_lcdd {

namespace {

bool to_number(const char *text, long min, long max, long &value) {
    if (*text == '\0') return false;
    char *end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 0);
    return errno == 0 && *end == '\0' && value >= min && value <= max;
}

// LCDd hands key names to clients as protocol words.
bool is_key_name(const std::string &name) {
    if (name.size() > 32) return false;
    for (const char c : name)
        if (c <= ' ' || c > '~' || c == '"' || c == '{' || c == '}') return false;
    return true;
}

}  // namespace

KeyMap default_key_map() {
    KeyMap keys;
    keys[1] = "Up";
    keys[2] = "Down";
    keys[3] = "Left";
    keys[4] = "Right";
    keys[5] = "Enter";
    keys[6] = "Escape";
    return keys;
}

bool read_settings(const Lookup &lookup, Settings &settings, std::string &error) {
    long value = 0;
    if (const char *text = lookup("Address")) {
        if (!to_number(text, 0x03, 0x77, value)) {
            error = "Address '" + std::string(text) +
                    "' is not a 7-bit I2C address from 0x03 to 0x77 (3 to 119)";
            return false;
        }
        settings.address = static_cast<uint8_t>(value);
    }
    if (const char *text = lookup("Bus")) settings.bus = text;
    if (const char *text = lookup("Backlight")) {
        if (!to_number(text, 0, 1000, value)) {
            error = "Backlight '" + std::string(text) + "' is not a brightness from 0 to 1000";
            return false;
        }
        settings.brightness = static_cast<int>(value);
    }
    if (const char *text = lookup("Contrast")) {
        if (!to_number(text, 0, 1000, value)) {
            error = "Contrast '" + std::string(text) + "' is not a contrast from 0 to 1000";
            return false;
        }
        settings.contrast = static_cast<int>(value);
    }
    if (const char *text = lookup("Keys")) {
        const std::string keys = text;
        if (keys != "module" && keys != "none") {
            error = "Keys '" + keys +
                    "' is neither module (the driver reads the module's keys) nor none";
            return false;
        }
        settings.read_keys = keys == "module";
    }
    for (int code = 1; code < 256; ++code) {
        const std::string key = "KeyMap_" + std::to_string(code);
        const char *text = lookup(key);
        if (!text) continue;
        if (!is_key_name(text)) {
            error = key + " '" + text +
                    "' is not a key name (up to 32 printable characters, no spaces or quotes)";
            return false;
        }
        settings.keys[code] = text;
    }
    return true;
}

uint8_t to_module_value(int promille) {
    if (promille < 0) promille = 0;
    if (promille > 1000) promille = 1000;
    return static_cast<uint8_t>((promille * 255 + 500) / 1000);
}

}  // namespace zentak_lcdd
