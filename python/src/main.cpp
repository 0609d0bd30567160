// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The extension module zentak._zentak: zentak.BusError, and failed
// transactions (std::system_error from the C++ interface) raised as it.
#include <Python.h>

#include <system_error>

#include "python/src/binding.h"

namespace py = pybind11;

PYBIND11_MODULE(_zentak, m) {
    m.doc() = "The zentak keypad-display module on an I2C bus.";
    m.attr("__version__") = zentak_version();

    // An OSError with errno, so `except OSError` and e.errno work as for
    // any failed system call.
    static PyObject *bus_error = PyErr_NewExceptionWithDoc(
        "zentak.BusError",
        "A bus transaction with the module failed. errno holds the system's error number; the "
        "message names the operation, the module's address and the bus device.",
        PyExc_OSError, nullptr);
    if (bus_error == nullptr) throw py::error_already_set();
    m.attr("BusError") = py::handle(bus_error);
    // pybind11 hands the failure over by value (its translator type).
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    py::register_exception_translator([](std::exception_ptr failure) {
        try {
            if (failure) std::rethrow_exception(failure);
        } catch (const std::system_error &e) {
            const py::tuple args = py::make_tuple(e.code().value(), e.what());
            PyErr_SetObject(bus_error, args.ptr());
        }
    });

    zentak_python::bind_module(m);
    zentak_python::bind_settings(m);
    zentak_python::bind_lcd(m);
    zentak_python::bind_key_waits(m);
    zentak_python::bind_tuning(m);
}
