// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// Compound operations: the sequences of operations that every front end
// needs (taking every waiting key code, reading and writing a keypad setting,
// telling a module's reply from another chip's) and the table of the keypad
// settings, written once here so that no program has its own copy with its
// own bounds. Each is a few calls of zentak.h, with exactly their
// transactions and pauses. Header-only, no allocation and no exceptions, so
// the small tools that need no C++ run-time library can use it;
// zentak::Module (zentak.hpp) offers each as a method that throws.
//
// Every function here clears the thread's failure status (zentak_clearError)
// first and reports the errno of the first failed transaction in its result.
#ifndef ZENTAK_COMPOUND_HPP
#define ZENTAK_COMPOUND_HPP

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "zentak/zentak.h"

namespace zentak {

// --- Key buffer -----------------------------------------------------------

// The module counts its waiting codes in one byte, so no buffer holds more.
inline constexpr unsigned key_buffer_capacity = 255;
// take_keys()'s limit for "every waiting code".
inline constexpr unsigned all_waiting_keys = UINT_MAX;

struct KeysTaken {
    unsigned count = 0;  // codes handed out, oldest first
    // 0: the buffer is empty or the limit was met. The errno of the first
    // failed transaction (the code it gave is not handed out), or EPROTO:
    // after the 255 codes a buffer can hold came yet another, so what
    // answers is no module's key buffer (a blank chip reads 0xff for ever).
    int error = 0;
};

// Takes codes out of the key buffer (key(), command 3), handing each to
// each(code) as soon as it is read, until the buffer gives 0, limit codes
// were taken, or a transaction fails. With no limit, or one above 255, a
// 256th code ends it with EPROTO (that code is not handed out). The module
// is held for the whole drain where the lock can be had; where it cannot,
// the drain runs as each of its operations would alone.
template <class Each>
KeysTaken take_keys(int handle, Each &&each, unsigned limit = all_waiting_keys) {
    KeysTaken taken;
    const bool held = zentak_hold(handle) == 0;
    zentak_clearError();
    while (taken.count < limit) {
        const uint8_t code = key(handle);
        if (const int error = zentak_error(); error != 0) {
            taken.error = error;
            break;
        }
        if (code == 0) break;
        if (taken.count == key_buffer_capacity) {
            taken.error = EPROTO;
            break;
        }
        ++taken.count;
        each(code);
    }
    if (held) zentak_release(handle);
    return taken;
}

// --- Keypad settings ----------------------------------------------------------

struct KeypadSetting {
    const char *name;        // as the library's setter: "keySize"
    const char *snake_name;  // as Python and a shell user may write it: "key_size"
    uint8_t address;         // in the settings memory; of the high byte when 16-bit
    uint8_t bytes;           // 1 or 2
    const char *unit;
    const char *meaning;
    // The library's setter (the value is cut to the setting's width, as the
    // setter's own parameter does).
    void (*write)(int handle, uint16_t value);

    constexpr uint16_t max() const { return bytes == 2 ? 0xFFFF : 0xFF; }
};

// Every keypad setting, in the order of its address.
inline constexpr KeypadSetting keypad_settings[] = {
    {"trigger", "trigger", 18, 2, "counts of the delta",
     "touch threshold: a channel whose delta rises above it counts as touched",
     [](int h, uint16_t v) { ::trigger(h, v); }},
    {"hyst", "hyst", 20, 1, "counts of the delta",
     "hysteresis: a touched channel lets go when its delta is below trigger minus hyst",
     [](int h, uint16_t v) { ::hyst(h, static_cast<uint8_t>(v)); }},
    {"keyPtr", "key_ptr", 21, 1, "places in the buffer",
     "key buffer pointer: where the next code goes",
     [](int h, uint16_t v) { ::keyPtr(h, static_cast<uint8_t>(v)); }},
    {"keySize", "key_size", 22, 1, "codes", "key buffer size: how many codes it keeps",
     [](int h, uint16_t v) { ::keySize(h, static_cast<uint8_t>(v)); }},
    {"debounce", "debounce", 23, 1, "scans",
     "debounce count: scans a touch must last before its key is decoded",
     [](int h, uint16_t v) { ::debounce(h, static_cast<uint8_t>(v)); }},
    {"repeat", "repeat", 24, 2, "ticks of the time base",
     "key repeat time: how long a held key waits before it is decoded again",
     [](int h, uint16_t v) { ::repeat(h, v); }},
    {"timebase", "timebase", 26, 1, "units of the module's clock",
     "scan time base: the length of one tick",
     [](int h, uint16_t v) { ::timebase(h, static_cast<uint8_t>(v)); }},
    {"defaultBL", "default_bl", 27, 1, "steps (0 off, 255 full)", "keypad backlight at power-on",
     [](int h, uint16_t v) { ::defaultBL(h, static_cast<uint8_t>(v)); }},
};

// The setting of that name, in either spelling ("keySize" or "key_size"),
// or null.
inline const KeypadSetting *find_keypad_setting(std::string_view name) {
    for (const KeypadSetting &s : keypad_settings)
        if (name == s.name || name == s.snake_name) return &s;
    return nullptr;
}

struct SettingRead {
    uint16_t value = 0;
    int error = 0;  // errno of the first failed transaction, or 0
};

// A setting from the settings memory, high byte first; both bytes of a
// 16-bit one under one hold, so no writer comes between them.
inline SettingRead read_keypad_setting(int handle, const KeypadSetting &setting) {
    const bool held = zentak_hold(handle) == 0;
    zentak_clearError();
    unsigned value = 0;
    for (unsigned i = 0; i < setting.bytes; ++i)
        value = value << 8 | EEread(handle, static_cast<uint8_t>(setting.address + i));
    const SettingRead read{static_cast<uint16_t>(value), zentak_error()};
    if (held) zentak_release(handle);
    return read;
}

struct SettingChange {
    const KeypadSetting *setting;
    uint16_t value;
    uint16_t read_back = 0;  // filled in by write_keypad_settings()

    constexpr bool kept() const { return read_back == value; }
};

struct SettingsWritten {
    // Changes written whole, from the first. When writing failed, the change
    // after them (changes[written]) may be written in part.
    size_t written = 0;
    size_t read_back = 0;  // changes read back, from the first
    int error = 0;         // errno of the first failed transaction, or 0
};

// Writes every change with its setter, in order, then reads each back into
// its read_back, all under one hold. The first failed transaction ends it:
// nothing after it is sent. Whether the module kept a value is the caller's
// to judge (kept()).
inline SettingsWritten write_keypad_settings(int handle, std::span<SettingChange> changes) {
    SettingsWritten done;
    const bool held = zentak_hold(handle) == 0;
    zentak_clearError();
    for (; done.written < changes.size(); ++done.written) {
        const SettingChange &c = changes[done.written];
        c.setting->write(handle, c.value);
        if ((done.error = zentak_error()) != 0) break;
    }
    for (; done.error == 0 && done.read_back < changes.size(); ++done.read_back) {
        SettingChange &c = changes[done.read_back];
        const SettingRead read = read_keypad_setting(handle, *c.setting);
        if ((done.error = read.error) != 0) break;
        c.read_back = read.value;
    }
    if (held) zentak_release(handle);
    return done;
}

// --- Identity -------------------------------------------------------------------

// Whether a version text and device ID are a module's reply rather than a
// bus that reads all ones (nothing there, a blank EEPROM) or all zeros.
inline bool is_module_reply(const char *version, uint16_t id) {
    return id != 0xFFFF && id != 0 && std::strcmp(version, "255.255") != 0 &&
           std::strcmp(version, "0.0") != 0;
}

}  // namespace zentak

#endif
