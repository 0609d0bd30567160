// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// module.settings: the keypad settings of the library's table
// (zentak/compound.hpp) as attributes, by both of their names, written with
// the library's setters and read back from the settings memory.
#include <string>
#include <system_error>

#include "frontend/frontend.h"
#include "python/src/binding.h"
#include "zentak/compound.hpp"

namespace zentak_python {
namespace {

struct Settings {
    Module &module;
};

void setting_attribute(py::class_<Settings> &c, const zentak::KeypadSetting &setting,
                       const char *attribute) {
    // What a failure's message calls it.
    const std::string label = std::string("settings.") + attribute;
    const std::string doc = std::string(1, static_cast<char>(std::toupper(setting.meaning[0]))) +
                            (setting.meaning + 1) + "; 0 to " + std::to_string(setting.max()) +
                            " " + setting.unit + ".";
    c.def_property(
        attribute,
        [label, &setting](Settings &s) {
            return s.module.call(label.c_str(),
                                 [&](zentak::Module &m) { return m.read_setting(setting); });
        },
        // The type checked here: pybind11's own message would show repr(),
        // which reads the module.
        [label, &setting, attribute](Settings &s, const py::object &value) {
            if (!PyLong_Check(value.ptr()))
                throw py::type_error(std::string(attribute) + ": an int, not " +
                                     std::string(py::str(value.get_type().attr("__name__"))));
            const auto checked = static_cast<uint16_t>(
                in_range(py::reinterpret_borrow<py::int_>(value), 0, setting.max(), attribute));
            s.module.call(label.c_str(),
                          [&](zentak::Module &m) { m.write_setting(setting, checked); });
        },
        doc.c_str());
}

// "<zentak.Settings of 0x3c on /dev/i2c-1: trigger=100, ...>", every value
// read under one hold; a module that does not answer says so rather than
// make repr() raise.
std::string describe(Settings &s) {
    const std::string of = std::string("<zentak.Settings of ") +
                           frontend::hex_address(s.module.address()).text + " on " + s.module.bus();
    if (s.module.closed()) return of + ", closed>";
    try {
        return s.module.call("settings", [&](zentak::Module &m) {
            const zentak::Hold hold = m.hold();
            std::string values;
            for (const zentak::KeypadSetting &setting : zentak::keypad_settings)
                values += (values.empty() ? ": " : ", ") + std::string(setting.snake_name) + "=" +
                          std::to_string(m.read_setting(setting));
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
                           "reads the memory and writes with the library's setter. Each has two "
                           "names, as in Python (key_size) and as the library's setter (keySize).");
    std::string names;
    for (const zentak::KeypadSetting &setting : zentak::keypad_settings) {
        setting_attribute(c, setting, setting.snake_name);
        if (std::string_view(setting.name) != setting.snake_name)
            setting_attribute(c, setting, setting.name);
        names += std::string(names.empty() ? "" : ", ") + setting.snake_name;
    }
    c.def("__repr__", &describe);

    auto module = py::reinterpret_borrow<py::class_<Module>>(python_module.attr("Module"));
    module.def_property_readonly(
        "settings",
        py::cpp_function([](Module &self) { return Settings{self}; }, py::keep_alive<0, 1>()),
        ("The keypad settings (" + names +
         ") as attributes; out-of-range values raise ValueError. repr() shows them all.")
            .c_str());
}

}  // namespace zentak_python
