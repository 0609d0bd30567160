// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Module.wait_key() and Module.iter_keys(): the C++ interface's wait for the
// next key, asleep with the interpreter lock released, and Python's signals
// (Ctrl-C) looked at whenever the wait wakes.
#include <pybind11/stl.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>

#include "python/src/binding.h"
#include "zentak/key_wait.hpp"

namespace zentak_python {
namespace {

using Timeout = std::optional<std::chrono::nanoseconds>;

// Turns the Python argument into a wait length: None gives an empty optional, which waits without
// end, and 0 looks once. A bool is refused by name because Python's bool is an int, so True would
// otherwise pass as one second.
Timeout timeout_of(const py::object &timeout) {
    if (timeout.is_none()) return std::nullopt;
    if (py::isinstance<py::bool_>(timeout) || !PyNumber_Check(timeout.ptr()) ||
        PyUnicode_Check(timeout.ptr()))
        throw py::type_error("timeout: seconds as a number, or None");
    const double seconds = PyFloat_AsDouble(timeout.ptr());
    // PyFloat_AsDouble returns -1.0 for a failure and for a real -1.0 alike, so only a pending
    // Python error tells them apart. A real -1.0 goes on to the range check below and becomes a
    // ValueError.
    if (seconds == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    // NaN compares false with everything, so `seconds < 0` alone would let it through to the cast.
    if (std::isnan(seconds) || seconds < 0)
        throw py::value_error("timeout must be 0 or more seconds, or None, not " +
                              std::string(py::repr(timeout)));
    // Beyond what nanoseconds hold is no timeout at all.
    if (seconds > 9e9) return std::chrono::nanoseconds::max();
    // The limit above keeps this cast in range: 9e9 seconds are 9e18 ns, just under the 64-bit
    // maximum of about 9.22e18. The cast cuts toward zero, so 0.25 gives 250000000 ns and anything
    // under a nanosecond gives 0, a single look.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(seconds));
}

// Run before the wait starts, so that a wrong object raises TypeError at once instead of in the
// middle of a wait.
void check_stop(const py::object &stop) {
    if (!stop.is_none() && !py::hasattr(stop, "is_set"))
        throw py::type_error("stop: a threading.Event (anything with is_set()), or None");
}

std::optional<uint8_t> wait_for_key(Module &self, const Timeout &timeout, const py::object &stop) {
    // A wait that was asked to stop gives None, even when close() comes
    // right after the asking.
    const auto asked_to_stop = [&] {
        const py::gil_scoped_acquire locked;
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        if (!stop.is_none() && py::bool_(stop.attr("is_set")())) return true;
        if (self.ending()) {
            char where[64];
            std::snprintf(where, sizeof where, " on the module at 0x%02x on ", self.address());
            throw std::system_error(EBADF, std::generic_category(),
                                    "zentak: closed" + std::string(where) + self.bus());
        }
        return false;
    };
    // Asked on the waiting thread, even while its stand-in waits for it:
    // Ctrl-C reaches only the main thread's checks.
    const auto should_stop = [&] {
        bool stop_now = false;
        StandIn::on_caller([&] { stop_now = asked_to_stop(); });
        return stop_now;
    };
    return self.call_taking_keys("wait_key()", [&](zentak::Module &m) {
        return self.key_waiter().wait(m, timeout, should_stop);
    });
}

// Tests whether there is a code, not its value: a code of 0 becomes the int 0, and only an empty
// optional becomes None.
py::object as_python(const std::optional<uint8_t> &code) {
    return code ? py::object(py::int_(*code)) : py::object(py::none());
}

// Each step of the Python loop is one complete wait_for_key(), so the timeout counts anew for
// every key and is no limit on the whole loop. The iterator keeps no finished state: next() after
// a StopIteration waits again.
class KeyIterator {
  public:
    KeyIterator(Module &module, Timeout timeout) : module_(module), timeout_(timeout) {}
    uint8_t next() {
        const std::optional<uint8_t> code = wait_for_key(module_, timeout_, py::none());
        if (!code) throw py::stop_iteration();
        return *code;
    }

  private:
    // Not owned: the keep_alive on iter_keys() holds the Python Module for as long as the iterator
    // lives.
    Module &module_;
    Timeout timeout_;
};

}  // namespace

void bind_key_waits(py::module_ &python_module) {
    py::class_<KeyIterator>(python_module, "KeyIterator",
                            "The codes of Module.iter_keys(), each as it arrives.")
        .def(
            // The iterator itself, which Python then advances: not const.
            // cppcheck-suppress constParameter
            "__iter__", [](KeyIterator &it) -> KeyIterator & { return it; },
            py::return_value_policy::reference_internal)
        .def("__next__", &KeyIterator::next);

    python_module.attr("KEY_POLL_INTERVAL") =
        std::chrono::duration<double>(zentak::key_poll_interval).count();

    // Adds to the class that bind_module() registered, so bind_module() has to run first; without
    // it the attribute lookup raises.
    auto module = py::reinterpret_borrow<py::class_<Module>>(python_module.attr("Module"));
    module.def(
        "wait_key",
        [](Module &self, const py::object &timeout, const py::object &stop) {
            const Timeout wait = timeout_of(timeout);
            check_stop(stop);
            return as_python(wait_for_key(self, wait, stop));
        },
        py::arg("timeout") = py::none(), py::kw_only(), py::arg("stop") = py::none(),
        R"(The next code from the key buffer, or None once timeout seconds have passed
(None: wait until a key comes; 0: look once).

The buffer is asked every KEY_POLL_INTERVAL seconds (50 ms), with the thread asleep and the interpreter
lock released in between, so a wait costs next to nothing and other threads
run. Ctrl-C (any signal whose handler raises) ends it at once; so does stop,
a threading.Event set from another thread (then None), and close() from
another thread (BusError, EBADF). A failed transaction raises BusError; where
the module may have handed a code out whose reply was lost, its message says
"a key code may be lost" and faults()['keys_lost'] counts it.

While another program (zentak_keyd) has the module's keys (keys_holder()),
the codes come from the input device it makes (key_device()), kept open from
one wait to the next; with no such device to read, BusError (EBUSY) says who
has the keys.)");
    module.def(
        "iter_keys",
        [](Module &self, const py::object &timeout) {
            // The timeout is converted here, so a bad one raises from iter_keys() itself and not
            // from the first step of the loop.
            return KeyIterator(self, timeout_of(timeout));
        },
        py::arg("timeout") = py::none(), py::keep_alive<0, 1>(),
        R"(An iterator over the codes as they arrive: `for code in module.iter_keys():`.
It waits as wait_key() does; with a timeout, it ends once that many seconds
pass without a key.)");
}

}  // namespace zentak_python
