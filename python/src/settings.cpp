// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// module.settings: the eight keypad settings as attributes, written with the
// library's setters and read back from the settings memory.
#include <cstdio>
#include <string>
#include <system_error>

#include "python/src/binding.h"

namespace zentak_python {
namespace {

struct Settings {
    Module &module;
};

// Where each setting lies in the settings memory; the 16-bit ones take two
// bytes, high byte first.
struct Setting {
    const char *name;
    uint8_t address;
    bool wide;
    void (*set)(zentak::Module &, uint16_t);
    const char *doc;
};

constexpr Setting settings[] = {
    {"trigger", 18, true, [](zentak::Module &m, uint16_t v) { m.set_trigger(v); },
     "Touch threshold, 0 to 65535."},
    {"hyst", 20, false,
     [](zentak::Module &m, uint16_t v) { m.set_hysteresis(static_cast<uint8_t>(v)); },
     "Hysteresis, 0 to 255."},
    {"key_ptr", 21, false,
     [](zentak::Module &m, uint16_t v) { m.set_key_pointer(static_cast<uint8_t>(v)); },
     "Key buffer pointer, 0 to 255."},
    {"key_size", 22, false,
     [](zentak::Module &m, uint16_t v) { m.set_key_size(static_cast<uint8_t>(v)); },
     "Key buffer size, 0 to 255."},
    {"debounce", 23, false,
     [](zentak::Module &m, uint16_t v) { m.set_debounce(static_cast<uint8_t>(v)); },
     "Debounce count, 0 to 255."},
    {"repeat", 24, true, [](zentak::Module &m, uint16_t v) { m.set_repeat(v); },
     "Key repeat time, 0 to 65535."},
    {"timebase", 26, false,
     [](zentak::Module &m, uint16_t v) { m.set_timebase(static_cast<uint8_t>(v)); },
     "Scan time base, 0 to 255."},
    {"default_bl", 27, false,
     [](zentak::Module &m, uint16_t v) { m.set_default_backlight(static_cast<uint8_t>(v)); },
     "Backlight at power-on, 0 to 255."},
};

uint16_t read(zentak::Module &m, const Setting &setting) {
    if (!setting.wide) return m.ee_read(setting.address);
    // Both bytes of one value, with no writer between them.
    const zentak::Hold hold = m.hold();
    const unsigned high = m.ee_read(setting.address);
    const unsigned low = m.ee_read(static_cast<uint8_t>(setting.address + 1));
    return static_cast<uint16_t>(high << 8 | low);
}

// What a failure's message calls the attribute.
std::string label_of(const char *name) { return std::string("settings.") + name; }

void bind_setting(py::class_<Settings> &c, const Setting &setting) {
    c.def_property(
        setting.name,
        [label = label_of(setting.name), &setting](Settings &s) {
            return s.module.call(label.c_str(),
                                 [&](zentak::Module &m) { return read(m, setting); });
        },
        // The type checked here: pybind11's own message would show repr(),
        // which reads the module.
        [label = label_of(setting.name), &setting](Settings &s, const py::object &value) {
            if (!PyLong_Check(value.ptr()))
                throw py::type_error(std::string(setting.name) + ": an int, not " +
                                     std::string(py::str(value.get_type().attr("__name__"))));
            const auto v =
                static_cast<uint16_t>(in_range(py::reinterpret_borrow<py::int_>(value), 0,
                                               setting.wide ? 0xFFFF : 0xFF, setting.name));
            s.module.call(label.c_str(), [&](zentak::Module &m) { setting.set(m, v); });
        },
        setting.doc);
}

// "<zentak.Settings of 0x3c on /dev/i2c-1: trigger=100, ...>", every value
// read under one hold; a module that does not answer says so rather than
// make repr() raise.
std::string describe(Settings &s) {
    char address[8];
    std::snprintf(address, sizeof address, "0x%02x", s.module.address());
    const std::string of = std::string("<zentak.Settings of ") + address + " on " + s.module.bus();
    if (s.module.closed()) return of + ", closed>";
    try {
        return s.module.call("settings", [&](zentak::Module &m) {
            const zentak::Hold hold = m.hold();
            std::string values;
            for (const Setting &setting : settings)
                values += (values.empty() ? ": " : ", ") + std::string(setting.name) + "=" +
                          std::to_string(read(m, setting));
            return of + values + ">";
        });
    } catch (const std::system_error &e) {
        return of + ": not readable (" + e.code().message() + ")>";
    }
}

}  // namespace

void bind_settings(py::module_ &python_module) {
    py::class_<Settings> c(python_module, "Settings",
                           "The keypad settings in the module's settings memory: each attribute "
                           "reads the memory and writes with the library's setter.");
    for (const Setting &setting : settings) bind_setting(c, setting);
    c.def("__repr__", &describe);

    auto module = py::reinterpret_borrow<py::class_<Module>>(python_module.attr("Module"));
    module.def_property_readonly(
        "settings",
        py::cpp_function([](Module &self) { return Settings{self}; }, py::keep_alive<0, 1>()),
        "The keypad settings (trigger, hyst, key_ptr, key_size, debounce, repeat, timebase, "
        "default_bl) as attributes; out-of-range values raise ValueError. repr() shows them "
        "all.");
}

}  // namespace zentak_python
