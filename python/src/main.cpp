// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The extension module zentak._zentak: zentak.BusError and its subclass for
// each class of failure, and failed transactions (std::system_error from the
// C++ interface) raised as the one of their class.
#include <Python.h>

#include <string>
#include <system_error>

#include "python/src/binding.h"
#include "zentak/zentak.h"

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

    // One subclass per class a program can act on, so that `except
    // zentak.TransientError` retries what is worth it and `except BusError`
    // still takes them all.
    struct Subclass {
        int fault;
        const char *name;
        const char *doc;
        PyObject *type;
    };
    static Subclass subclasses[] = {
        {ZENTAK_FAULT_TRANSIENT, "TransientError",
         "A glitch of the bus (EIO, ETIMEDOUT, EAGAIN) that outlasted the library's retry; "
         "trying again later may work.",
         nullptr},
        {ZENTAK_FAULT_NO_ANSWER, "NoAnswerError",
         "Nothing acknowledged (ENXIO, EREMOTEIO): no module at the address, no power, or a "
         "bus that fails so often that the retry could not help.",
         nullptr},
        {ZENTAK_FAULT_ADAPTER_GONE, "AdapterGoneError",
         "The bus device went away (ENODEV, ENOENT, ESHUTDOWN); only a new Module can help.",
         nullptr},
        {ZENTAK_FAULT_NOT_I2C, "NotI2cAdapterError",
         "The device is no I2C adapter, or cannot make the module's transactions (ENOTTY, "
         "EOPNOTSUPP).",
         nullptr},
    };
    for (Subclass &c : subclasses) {
        const std::string qualified = std::string("zentak.") + c.name;
        c.type = PyErr_NewExceptionWithDoc(qualified.c_str(), c.doc, bus_error, nullptr);
        if (c.type == nullptr) throw py::error_already_set();
        m.attr(c.name) = py::handle(c.type);
    }
    // pybind11 hands the failure over by value (its translator type).
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    py::register_exception_translator([](std::exception_ptr failure) {
        try {
            if (failure) std::rethrow_exception(failure);
        } catch (const std::system_error &e) {
            const int error = e.code().value();
            const int fault = zentak_fault_class(error);
            PyObject *type = bus_error;
            for (const Subclass &c : subclasses)
                if (c.fault == fault) type = c.type;
            const py::tuple args = py::make_tuple(error, e.what());
            PyObject *raised = PyObject_Call(type, args.ptr(), nullptr);
            if (raised == nullptr) return;  // its own error stands
            PyObject_SetAttrString(raised, "fault", py::str(zentak_fault_name(fault)).ptr());
            PyErr_SetObject(type, raised);
            Py_DECREF(raised);
        }
    });

    zentak_python::bind_module(m);
    zentak_python::bind_settings(m);
    zentak_python::bind_lcd(m);
    zentak_python::bind_key_waits(m);
    zentak_python::bind_tuning(m);
}
