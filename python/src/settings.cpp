// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// module.settings: the eight keypad settings as attributes, written with the
// library's setters and read back from the settings memory.
#include <functional>
#include <string>

#include "python/src/binding.h"

namespace zentak_python {
namespace {

struct Settings {
    Module &module;
};

// What a failure's message calls the attribute.
std::string label_of(const char *name) { return std::string("settings.") + name; }

using Setter = void (zentak::Module::*)(uint8_t);
using WideSetter = void (zentak::Module::*)(uint16_t);

// Where each setting lies in the settings memory; the 16-bit ones take two
// bytes, high byte first.
void byte_setting(py::class_<Settings> &c, const char *name, uint8_t address, Setter set,
                  const char *doc) {
    c.def_property(
        name,
        [label = label_of(name), address](Settings &s) {
            return s.module.call(label.c_str(),
                                 [&](zentak::Module &m) { return m.ee_read(address); });
        },
        [name, label = label_of(name), set](Settings &s, const py::int_ &value) {
            const uint8_t byte = byte_value(value, name);
            s.module.call(label.c_str(), [&](zentak::Module &m) { std::invoke(set, m, byte); });
        },
        doc);
}

void word_setting(py::class_<Settings> &c, const char *name, uint8_t high_address, WideSetter set,
                  const char *doc) {
    c.def_property(
        name,
        [label = label_of(name), high_address](Settings &s) {
            return s.module.call(label.c_str(), [&](zentak::Module &m) {
                // Both bytes of one value, with no writer between them.
                const zentak::Hold hold = m.hold();
                const unsigned high = m.ee_read(high_address);
                const unsigned low = m.ee_read(static_cast<uint8_t>(high_address + 1));
                return static_cast<uint16_t>(high << 8 | low);
            });
        },
        [name, label = label_of(name), set](Settings &s, const py::int_ &value) {
            const auto word = static_cast<uint16_t>(in_range(value, 0, 0xFFFF, name));
            s.module.call(label.c_str(), [&](zentak::Module &m) { std::invoke(set, m, word); });
        },
        doc);
}

}  // namespace

void bind_settings(py::module_ &python_module) {
    using Cpp = zentak::Module;
    py::class_<Settings> c(python_module, "Settings",
                           "The keypad settings in the module's settings memory: each attribute "
                           "reads the memory and writes with the library's setter.");
    word_setting(c, "trigger", 18, &Cpp::set_trigger, "Touch threshold, 0 to 65535.");
    byte_setting(c, "hyst", 20, &Cpp::set_hysteresis, "Hysteresis, 0 to 255.");
    byte_setting(c, "key_ptr", 21, &Cpp::set_key_pointer, "Key buffer pointer, 0 to 255.");
    byte_setting(c, "key_size", 22, &Cpp::set_key_size, "Key buffer size, 0 to 255.");
    byte_setting(c, "debounce", 23, &Cpp::set_debounce, "Debounce count, 0 to 255.");
    word_setting(c, "repeat", 24, &Cpp::set_repeat, "Key repeat time, 0 to 65535.");
    byte_setting(c, "timebase", 26, &Cpp::set_timebase, "Scan time base, 0 to 255.");
    byte_setting(c, "default_bl", 27, &Cpp::set_default_backlight,
                 "Backlight at power-on, 0 to 255.");

    auto module = py::reinterpret_borrow<py::class_<Module>>(python_module.attr("Module"));
    module.def_property_readonly(
        "settings",
        py::cpp_function([](Module &self) { return Settings{self}; }, py::keep_alive<0, 1>()),
        "The keypad settings (trigger, hyst, key_ptr, key_size, debounce, repeat, timebase, "
        "default_bl) as attributes; out-of-range values raise ValueError.");
}

}  // namespace zentak_python
