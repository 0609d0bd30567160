// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Reading the [zentak] section of LCDd.conf.
#include "lcdproc/settings.h"

#include "frontend/frontend.h"

namespace zentak_lcdd {

namespace {

// LCDd hands key names to clients as protocol words.
bool is_key_name(const std::string &name) {
    // An empty name passes both checks, so an empty text for KeyMap_3 replaces the default "Left"
    // with "", which leaves code 3 unmapped.
    if (name.size() > 32) return false;
    // Bytes past 0x7F are refused whether char is signed or not: as negative values they fall
    // under the first comparison, as large ones under the second.
    for (const char c : name)
        if (c <= ' ' || c > '~' || c == '"' || c == '{' || c == '}') return false;
    return true;
}

}  // namespace

// Codes without a name here stay "" and so unmapped. read_settings replaces single entries, so a
// section with only KeyMap_1 keeps the other five names.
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
    frontend::Message failure;
    if (const char *text = lookup("Address")) {
        if (!frontend::parse_address(text, "Address", settings.address, failure)) {
            error = failure.text;
            return false;
        }
    }
    if (const char *text = lookup("Bus")) settings.bus = text;
    if (const char *text = lookup("Backlight")) {
        if (!frontend::parse_number(text, 0, 1000, "Backlight", value, failure)) {
            error = failure.text;
            return false;
        }
        settings.brightness = static_cast<int>(value);
    }
    if (const char *text = lookup("Contrast")) {
        if (!frontend::parse_number(text, 0, 1000, "Contrast", value, failure)) {
            error = failure.text;
            return false;
        }
        settings.contrast = static_cast<int>(value);
    }
    if (const char *text = lookup("Refresh")) {
        if (!frontend::parse_number(text, 0, 86400, "Refresh", value, failure)) {
            error = failure.text;
            return false;
        }
        settings.refresh_s = static_cast<unsigned>(value);
    }
    if (const char *text = lookup("KeyLossReport")) {
        if (!frontend::parse_number(text, 1, 86400, "KeyLossReport", value, failure)) {
            error = failure.text;
            return false;
        }
        settings.key_loss_report_s = static_cast<unsigned>(value);
    }
    if (const char *text = lookup("Rom")) {
        const auto rom = zentak::rom::rom_named(text);
        if (!rom) {
            error = std::string("Rom '") + text +
                    "' is neither a00 (the Japanese character ROM, most displays') nor a02 (the "
                    "European one)";
            return false;
        }
        settings.rom = *rom;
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
    // LCDd offers no list of a section's keys, so the mistakes a person
    // makes are looked for by name: code 0, codes past 255 (up to three
    // digits) and codes written with leading zeros. Each would otherwise be
    // ignored without a word.
    auto no_such_code = [&](const std::string &written, const char *why) {
        const std::string key = "KeyMap_" + written;
        if (!lookup(key)) return false;
        error = key + " names no key code: " + why + "; KeyMap_CODE takes a code from 1 to 255 " +
                "in decimal without leading zeros";
        return true;
    };
    for (const char *zero : {"0", "00", "000"})
        if (no_such_code(zero, "0 is the empty buffer")) return false;
    for (int code = 256; code <= 999; ++code)
        if (no_such_code(std::to_string(code), "the module's codes end at 255")) return false;
    for (int code = 1; code < 256; ++code)
        for (const char *zeros : {"0", "00"})
            if (no_such_code(zeros + std::to_string(code), "a leading zero")) return false;
    return true;
}

// The clamp keeps the result within a byte: 1010 would otherwise give 258 and wrap to 2. Adding
// 500 rounds to the nearest step, so 500 gives 128, 1000 gives 255, and 1 still gives 0 while 2
// gives 1.
uint8_t to_module_value(int promille) {
    if (promille < 0) promille = 0;
    if (promille > 1000) promille = 1000;
    return static_cast<uint8_t>((promille * 255 + 500) / 1000);
}

}  // namespace zentak_lcdd
