// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// zentak.Module: the connection, the common and keypad operations, and the
// hold on the module.
#include <pybind11/stl.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <vector>

#include "frontend/frontend.h"
#include "python/src/binding.h"

namespace zentak_python {
namespace {

std::string bus_text(const py::object &bus) {
    if (bus.is_none()) return "";
    // Must come before the int test: Python's bool is a subclass of int, so True would otherwise
    // be taken for bus 1.
    if (py::isinstance<py::bool_>(bus)) throw py::type_error("bus: a number, a path or None");
    if (py::isinstance<py::int_>(bus))
        return std::to_string(in_range(bus.cast<py::int_>(), 0, 1 << 20, "bus"));
    // A path as everywhere in Python: str, bytes or os.PathLike of either,
    // in the file system's encoding; a zero byte would cut it short.
    const py::module_ os = py::module_::import("os");
    // os.fspath() returns str and bytes as they are, asks other objects for their __fspath__(),
    // and raises TypeError for those that have none.
    const py::object path = os.attr("fspath")(bus);
    if (!py::isinstance<py::str>(path) && !py::isinstance<py::bytes>(path))
        throw py::type_error("bus: a number, a path or None");
    // fsencode() gives bytes, and the cast copies them with their length, so file names that are
    // not valid UTF-8 survive and a zero byte is still there for the test below to find.
    std::string text = os.attr("fsencode")(path).cast<std::string>();
    if (text.empty()) throw py::value_error("bus: an empty path");
    if (text.find('\0') != std::string::npos) throw py::value_error("bus: embedded null byte");
    return text;
}

// Index i holds channel i + 1. It creates Python objects, so it may run only after call() has
// returned and the interpreter lock is held again, never inside a step.
py::tuple as_tuple(const std::array<uint16_t, 8> &values) {
    py::tuple out(values.size());
    for (size_t i = 0; i < values.size(); ++i) out[i] = values[i];
    return out;
}

}  // namespace

// The conversion reports in two ways: an int too large for long long gives -1 with overflow set
// and no exception, while a real failure gives -1 with a Python error pending. A plain -1 has
// neither and is judged by the range alone.
long long in_range(const py::int_ &value, long long low, long long high, const char *what) {
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (number == -1 && PyErr_Occurred()) throw py::error_already_set();
    // overflow needs its own test, since the -1 that comes with it could lie within a caller's
    // range. The message prints the Python value and not number: 2**70 for a byte reads "must be 0
    // to 255, not 1180591620717411303424", where number would show -1.
    if (overflow != 0 || number < low || number > high)
        throw py::value_error(std::string(what) + " must be " + std::to_string(low) + " to " +
                              std::to_string(high) + ", not " +
                              std::string(py::str(py::handle(value))));
    return number;
}

namespace {

// Converts as in_range() does, but words the limits in hexadecimal, the way addresses are written.
// The range check also makes the narrowing to uint8_t lossless.
uint8_t module_address(const py::int_ &address) {
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(address.ptr(), &overflow);
    if (number == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow != 0 || number < 0x03 || number > 0x77)
        throw py::value_error("address must be 0x03 to 0x77 (a 7-bit I2C address), not " +
                              std::string(py::str(py::handle(address))));
    return static_cast<uint8_t>(number);
}

}  // namespace

// Swaps the C++ operation's name for the Python one and keeps the rest. With name
// "read_setting()", the message shown below becomes "zentak: read_setting() on the module at 0x3c
// on /dev/i2c-1: reason". A message with neither pattern keeps only the name and the reason. The
// error code is passed on unchanged, so errno stays right.
std::system_error renamed(const std::system_error &e, const char *name) {
    // "zentak: ee_read() on the module at 0x3c on /dev/i2c-1: reason"
    std::string where = e.what();
    size_t at = where.find(" on the module");
    // "zentak: key(): the keys of 0x3c on /dev/i2c-1 are read by ...": the
    // sentence after the operation says it all.
    if (at == std::string::npos && (at = where.find("(): ")) != std::string::npos) at += 2;
    where = at == std::string::npos ? "" : where.substr(at);
    // The std::system_error built at the end appends ": " and the code's message itself. The old
    // ending is cut off first, or the reason would appear twice.
    const std::string reason = ": " + e.code().message();
    if (where.size() >= reason.size() &&
        where.compare(where.size() - reason.size(), reason.size(), reason) == 0)
        where.resize(where.size() - reason.size());
    return std::system_error(e.code(), std::string("zentak: ") + name + where);
}

namespace {

// Checked before joining, so that a wrong one joins nothing.
zentak::rom::Rom rom_of(const py::object &rom) {
    // The type is tested by hand because pybind11's cast to std::string accepts bytes as well.
    if (!py::isinstance<py::str>(rom)) throw py::type_error("rom: a str, 'a00' or 'a02'");
    const std::string name = rom.cast<std::string>();
    if (const auto known = zentak::rom::rom_named(name)) return *known;
    throw py::value_error("rom: '" + name +
                          "' is no character ROM: 'a00' (the usual Japanese one) or 'a02' "
                          "(the European one)");
}

}  // namespace

namespace {

// What the zentak command says to do after a failed join, for Python.
const frontend::Advice python_advice{"zentak detect", "Module(ADDRESS, bus=N) chooses one",
                                     "run as root or add your user to the i2c group",
                                     "zentak doctor checks the set-up"};

// The join's failure with the command's hint after its reason.
class JoinFailure : public std::system_error {
  public:
    JoinFailure(const std::system_error &e, const char *hint)
        : std::system_error(e), text_(std::string(e.what()) + "; " + hint) {}
    const char *what() const noexcept override { return text_.c_str(); }

  private:
    std::string text_;
};

}  // namespace

Module::Module(const py::int_ &address, const py::object &bus, const py::object &rom) try
    : rom_(rom_of(rom)), module_(bus_text(bus), module_address(address)) {
} catch (const std::system_error &e) {
    char hint[512];
    frontend::failure_hint(e.code().value(), python_advice, hint, sizeof hint);
    if (*hint == '\0') throw;
    throw JoinFailure(e, hint);
}

void Module::close() {
    // A wait for keys under way ends rather than keep close() waiting; once
    // this call is over, whatever its end, later waits are not cut short.
    ending_ = true;
    struct Ended {
        std::atomic<bool> &flag;
        ~Ended() { flag = false; }
    } ended{ending_};
    {
        const py::gil_scoped_release unlocked;
        std::unique_lock lock(holds_mutex_);
        if (holds_.count(std::this_thread::get_id()) != 0)
            throw std::system_error(EBUSY, std::generic_category(),
                                    std::string("zentak: close() on the module at ") +
                                        frontend::hex_address(address()).text +
                                        " inside this thread's hold; leave the with block first");
        closing_now_ = true;
        // Another thread's hold ends when its block does; Ctrl-C still
        // reaches this one while it waits.
        while (!holds_.empty()) {
            if (holds_ended_.wait_for(lock, std::chrono::milliseconds(50)) ==
                std::cv_status::no_timeout)
                continue;
            lock.unlock();
            {
                const py::gil_scoped_acquire locked;
                if (PyErr_CheckSignals() != 0) {
                    const std::lock_guard again(holds_mutex_);
                    closing_now_ = false;
                    throw py::error_already_set();
                }
            }
            lock.lock();
        }
    }
    const py::gil_scoped_release unlocked;
    const std::unique_lock alone(closing_);
    module_.close();
    key_waiter_.forget();
}

void Module::hold_begins(const char *name) {
    const std::lock_guard lock(holds_mutex_);
    if (closing_now_ || !module_.is_open())
        throw std::system_error(EBADF, std::generic_category(),
                                std::string("zentak: ") + name + " on the module at " +
                                    frontend::hex_address(address()).text +
                                    ": the connection is closed");
    ++holds_[std::this_thread::get_id()];
}

// Takes the thread that entered, since a hold may be left or collected on another one. The entry
// is erased at zero because close() waits for an empty map: two nested holds go from 2 to 1, then
// out of the map. An unknown thread changes nothing.
void Module::hold_ends(std::thread::id holder) {
    const std::lock_guard lock(holds_mutex_);
    const auto mine = holds_.find(holder);
    if (mine != holds_.end() && --mine->second == 0) holds_.erase(mine);
    holds_ended_.notify_all();
}

bool Module::closed() {
    // Keeps close() from ending the connection while it is being read; operations under way share
    // the lock and do not exclude this.
    const std::shared_lock using_it(closing_);
    return !module_.is_open();
}

int Module::handle() {
    const std::shared_lock using_it(closing_);
    return module_.handle();
}

void Hold::enter() {
    if (held_) throw py::value_error("hold(): this hold is already entered");
    module_.hold_begins(name_);
    // Remembered because exit() or the destructor may run on another thread, while the count
    // belongs to this one.
    holder_ = std::this_thread::get_id();
    try {
        stand_in_ = StandIn::join_this_thread();
    } catch (...) {
        // let_go() cannot be used here: it goes through stand_in_, which is still empty. Only the
        // count has to be taken back.
        module_.hold_ends(holder_);
        throw;
    }
    // Waiting for another holder must neither stop the interpreter (the
    // wait runs without its lock) nor keep Ctrl-C out: it waits in steps and
    // looks for signals between them.
    constexpr int step_ms = 20;
    for (;;) {
        int error;
        try {
            // errno belongs to a thread, so it is read inside the step, on the thread that made
            // the library call, and handed back as a value. A step that merely timed out is thus
            // an ordinary result and no exception.
            error = module_.call(name_, [](const zentak::Module &m) {
                return zentak_hold_within(m.handle(), step_ms) == 0 ? 0 : errno;
            });
        } catch (...) {
            let_go(false);
            throw;
        }
        if (error == 0) break;
        // ETIMEDOUT means that another holder still has the module: with no signal pending, the
        // loop tries another 20 ms. Any other error ends the loop before signals are looked at, so
        // no Python error is pending when the failure is thrown.
        if (error != ETIMEDOUT || PyErr_CheckSignals() != 0) {
            // No library hold was obtained, so there is none to release. A Python error raised by
            // a signal handler belongs to the thread state and is still set when let_go() has
            // restored it.
            let_go(false);
            if (error != ETIMEDOUT) throw module_.failure(name_, error);
            throw py::error_already_set();
        }
    }
    held_ = true;
}

int Hold::let_go(bool release) {
    struct Unlocked {
        // Gives the interpreter lock up only if this thread has it, since saving the thread state
        // without it is a fatal error. The destructor takes it back on every way out, exceptions
        // included.
        PyThreadState *state = PyGILState_Check() != 0 ? PyEval_SaveThread() : nullptr;
        ~Unlocked() {
            if (state != nullptr) PyEval_RestoreThread(state);
        }
    } unlocked;
    int error = 0;
    // A child of fork() starts with the module unheld, and without the
    // parent's stand-ins.
    if (!stand_in_->orphaned()) {
        if (release)
            error = stand_in_->run(
                [this] { return zentak_release(module_.handle()) == 0 ? 0 : errno; });
        stand_in_->leave();
    }
    stand_in_.reset();
    // Comes last on purpose: once the count is gone, a waiting close() may go on and end the
    // connection, which the release above still needs.
    module_.hold_ends(holder_);
    return error;
}

void Hold::exit() {
    if (!held_) return;
    // Cleared before the release is tried, so that a failing one is reported once and not repeated
    // by the destructor.
    held_ = false;
    if (const int error = let_go(true); error != 0) throw module_.failure(name_, error);
}

Hold::~Hold() {
    // Also true of a Hold that was moved from, since the move constructor takes the flag along;
    // only one object ever lets go.
    if (!held_) return;
    held_ = false;
    // An exception leaving a destructor would end the program. An errno returned by let_go() is
    // dropped here as well.
    try {
        let_go(true);
    } catch (...) {
        // Nothing to tell from a collection; the hold has gone either way.
    }
}

uint32_t Module::keys_lost() const {
    zentak_fault_counts counts{};
    return zentak_faults(module_.handle(), &counts) == 0 ? counts.keys_lost : 0;
}

KeyMayBeLost::KeyMayBeLost(const std::system_error &e)
    : std::system_error(e.code(), ""),
      what_(std::string(e.what()) +
            "; a key code may be lost (the module handed it out, its reply did not arrive)") {}

std::system_error Module::failure(const char *name, int error) const {
    return std::system_error(error, std::generic_category(),
                             std::string("zentak: ") + name + " on the module at " +
                                 frontend::hex_address(address()).text + " on " + bus());
}

// Registers the Python classes and has to run before bind_lcd() and bind_key_waits(), which look
// Module up to extend it. Inside this function Module means the C++ interface's class, the one the
// steps receive, and Self the wrapper that Python sees.
void bind_module(py::module_ &python_module) {
    using zentak::Module;
    using Self = zentak_python::Module;
    // Registered ahead of Module so that the signature pybind11 writes for Module.hold() shows the
    // Python class name.
    py::class_<Hold>(python_module, "Hold",
                     "The module held for a block: `with module.hold(): ...`.")
        .def(
            "__enter__", [](Hold &h) -> Hold & { return h.enter(), h; },
            py::return_value_policy::reference_internal)
        .def("__exit__", [](Hold &h, const py::args &) { h.exit(); });

    // The operations share one pattern: convert and check the arguments while the interpreter lock
    // is held, run a step through call() without it, and build the Python result after call() has
    // returned. A step must therefore touch no Python object. __exit__ returns None, so an
    // exception from the block is passed on.
    py::class_<Self>(python_module, "Module", R"(A zentak module on an I2C bus.

Module(address, bus=None, rom='a00') joins the module at the 7-bit address
(0x03 to 0x77) on bus: a number N for /dev/i2c-N, a device path, or None for
the library's default (ZENTAK_I2C_BUS, else the board's bus). rom is the
display's character ROM, which lcd.write() maps text to: 'a00' (the usual,
Japanese one) or 'a02' (the European one). Joining sends nothing. Use it
as a context manager, or call close(), to end the connection.

A failed transaction raises zentak.BusError. Each operation runs with the
interpreter lock released, so other threads go on during its pauses.)")
        .def(py::init<const py::int_ &, const py::object &, const py::object &>(),
             py::arg("address"), py::arg("bus") = py::none(), py::arg("rom") = "a00")
        .def(
            "__enter__", [](const Self &self) -> const Self & { return self; },
            py::return_value_policy::reference_internal)
        .def("__exit__", [](Self &self, const py::args &) { self.close(); })
        .def("__repr__",
             [](Self &self) {
                 const std::string call =
                     std::string("zentak.Module(address=") +
                     frontend::hex_address(self.address()).text +
                     ", bus=" + std::string(py::repr(py::str(self.bus()))) +
                     (self.rom() == zentak::rom::Rom::a00
                          ? std::string()
                          : std::string(", rom='") + zentak::rom::rom_name(self.rom()) + "'") +
                     ")";
                 return self.closed() ? "<closed " + call + ">" : call;
             })
        .def("close", &Self::close,
             "End the connection now. Later operations raise BusError (EBADF); closing again "
             "does nothing.")
        .def_property_readonly("closed", &Self::closed, "True once the connection has ended.")
        .def_property_readonly("handle", &Self::handle,
                               "The library's handle for this connection (-1 once closed).")
        .def_property_readonly("address", &Self::address, "The module's 7-bit address.")
        .def_property_readonly(
            "rom", [](const Self &self) { return zentak::rom::rom_name(self.rom()); },
            "The display's character ROM that lcd.write() maps text to, 'a00' or 'a02'.")
        .def_property_readonly("bus", &Self::bus, "The bus device, e.g. '/dev/i2c-1'.")
        .def(
            "hold", [](Self &self) { return Hold(self); }, py::keep_alive<0, 1>(),
            "A context manager that keeps the module for a sequence of operations: other "
            "users of the library wait until the block ends. Holds nest.")

        .def(
            "version",
            [](Self &s) { return s.call("version()", [](Module &m) { return m.version(); }); },
            "The firmware version as 'major.minor', e.g. '2.10'.")
        .def(
            "device_id",
            [](Self &s) { return s.call("device_id()", [](Module &m) { return m.device_id(); }); },
            "The module's 16-bit device ID.")
        .def(
            "read_setting",
            [](Self &s, const py::int_ &address) {
                const uint8_t at = byte_value(address, "address");
                return s.call("read_setting()", [&](Module &m) { return m.ee_read(at); });
            },
            py::arg("address"), "The byte at address (0 to 255) of the settings memory.")
        .def(
            "write_setting",
            [](Self &s, const py::int_ &address, const py::int_ &value) {
                const uint8_t at = byte_value(address, "address");
                const uint8_t byte = byte_value(value, "value");
                s.call("write_setting()", [&](Module &m) { m.ee_write(at, byte); });
            },
            py::arg("address"), py::arg("value"),
            "Write value (0 to 255) at address (0 to 255) of the settings memory.")
        .def(
            "reset", [](Self &s) { s.call("reset()", [](Module &m) { m.reset(); }); },
            "Reset the module (1 ms pause).")
        .def(
            "set_retry",
            [](Self &s, int repeats) {
                s.call("set_retry()", [&](Module &m) { m.set_retry(repeats); });
            },
            py::arg("repeats"),
            "How many times at most an exchange whose repeat is harmless (version, ID, a "
            "settings read, averages, deltas, the key count) is made again after a failed "
            "transaction: 0 (never) to 10, or -1 for the default (ZENTAK_RETRY, else 2). The "
            "same bound holds for any single transaction nobody acknowledged at its address "
            "(ENXIO: the module saw none of it), which is made again alone. Otherwise a key "
            "take, display bytes, a reset and settings writes are never repeated.")
        .def(
            "faults",
            [](Self &s) {
                const auto counts = s.call("faults()", [](const Module &m) { return m.faults(); });
                const int repeats = s.call("faults()", [](const Module &m) { return m.retry(); });
                py::dict failures;
                for (int c = 1; c < ZENTAK_FAULT_CLASSES; ++c)
                    failures[zentak_fault_name(c)] = counts.failures[static_cast<size_t>(c)];
                py::dict out;
                out["failures"] = failures;
                out["retries"] = counts.retries;
                out["recovered"] = counts.recovered;
                out["keys_lost"] = counts.keys_lost;
                out["display_failed"] = counts.display_failed;
                out["retry"] = repeats;
                return out;
            },
            "What the connection met since it was made, as a dict: 'failures' (failed "
            "transactions by class: 'transient', 'no answer', ...), 'retries' (exchanges made "
            "again), 'recovered' (those that then succeeded), 'keys_lost' (key takes whose "
            "reply was lost: a code may be gone), 'display_failed' (display transactions that "
            "may not have arrived) and 'retry' (the repeats in force).")

        .def(
            "averages",
            [](Self &s) {
                return as_tuple(s.call("averages()", [](Module &m) { return m.averages(); }));
            },
            "The averages of the eight channels, channel 1 first (tuple index 0).")
        .def(
            "deltas",
            [](Self &s) {
                return as_tuple(s.call("deltas()", [](Module &m) { return m.deltas(); }));
            },
            "The deltas of the eight channels, channel 1 first (tuple index 0).")
        .def(
            "get16",
            [](Self &s, const py::int_ &command) {
                const uint8_t byte = byte_value(command, "command");
                return as_tuple(s.call("get16()", [&](Module &m) { return m.get16(byte); }));
            },
            py::arg("command"), "The eight 16-bit replies to a keypad command.")
        .def(
            "key",
            [](Self &s) { return s.call_taking_keys("key()", [](Module &m) { return m.key(); }); },
            "The next code from the key buffer, 0 when it is empty.")
        .def(
            "keys",
            [](Self &s, const py::object &limit) {
                const unsigned bound =
                    limit.is_none()
                        ? zentak::all_waiting_keys
                        : static_cast<unsigned>(in_range(limit.cast<py::int_>(), 0,
                                                         zentak::key_buffer_capacity, "limit"));
                std::vector<uint8_t> codes;
                try {
                    s.call_taking_keys("keys()", [&](Module &m) {
                        m.take_keys([&](uint8_t code) { codes.push_back(code); }, bound);
                    });
                } catch (const std::system_error &e) {
                    // The codes taken before the failure are gone from the
                    // module: the error carries them.
                    // Of the class any other failure raises, with its fault.
                    const int fault = zentak_fault_class(e.code().value());
                    const char *name = fault == ZENTAK_FAULT_TRANSIENT      ? "TransientError"
                                       : fault == ZENTAK_FAULT_NO_ANSWER    ? "NoAnswerError"
                                       : fault == ZENTAK_FAULT_ADAPTER_GONE ? "AdapterGoneError"
                                       : fault == ZENTAK_FAULT_NOT_I2C      ? "NotI2cAdapterError"
                                                                            : "BusError";
                    const py::object type = py::module_::import("zentak._zentak").attr(name);
                    const py::object error = type(e.code().value(), e.what());
                    error.attr("fault") = zentak_fault_name(fault);
                    error.attr("keys") = py::tuple(py::cast(codes));
                    PyErr_SetObject(type.ptr(), error.ptr());
                    throw py::error_already_set();
                }
                return py::tuple(py::cast(codes));
            },
            py::arg("limit") = py::none(),
            "The codes waiting in the key buffer, oldest first: every one (at most 255, all a "
            "buffer holds), or at most limit, leaving the rest waiting. A failure raises "
            "BusError, whose keys holds the codes taken before it; a module that keeps giving "
            "codes beyond 255 raises it with EPROTO.")
        .def(
            "claim_keys",
            [](Self &s) { s.call("claim_keys()", [](Module &m) { m.claim_keys(); }); },
            "Take the module's keys now (the key claim): key() and keys() take it by themselves "
            "when nobody has it. Raises BusError (EBUSY) while another program takes them.")
        .def(
            "release_keys",
            [](Self &s) { s.call("release_keys()", [](Module &m) { m.release_keys(); }); },
            "Let the key claim go, e.g. for zentak_keyd; the next key() takes it again.")
        .def(
            "keys_holder",
            [](Self &s) -> py::object {
                const auto holder =
                    s.call("keys_holder()", [](const Module &m) { return m.keys_holder(); });
                if (!holder) return py::none();
                return py::make_tuple(holder->pid, holder->name);
            },
            "(pid, name) of the other program that takes the module's keys, or None when no "
            "other does (pid 0 and name '' where they cannot be told).")
        .def(
            "key_device",
            [](Self &s) {
                return s.call("key_device()", [](const Module &m) { return m.key_device(); });
            },
            "The path of the input device zentak_keyd makes for this module, e.g. "
            "'/dev/input/by-zentak/i2c-1-3c'. While keyd has the keys (keys_holder()), read them "
            "there, with python3-evdev for one: every reader gets each key, and each press carries "
            "the module's code as its scan code (EV_MSC MSC_SCAN).")
        .def(
            "keys_waiting",
            [](Self &s) {
                return s.call("keys_waiting()", [](Module &m) { return m.keys_waiting(); });
            },
            "How many codes wait in the key buffer.")
        .def(
            "clear_keys",
            [](Self &s) { s.call("clear_keys()", [](Module &m) { m.clear_keys(); }); },
            "Empty the key buffer.")
        .def(
            "key_in",
            [](Self &s, const py::int_ &value) {
                const uint8_t byte = byte_value(value, "value");
                return s.call("key_in()", [&](Module &m) { return m.key_in(byte); });
            },
            py::arg("value"),
            "Send value with the key-in command; the reply has a bit for each channel that is "
            "touched, bit 0 for channel 1 to bit 7 for channel 8.")
        .def(
            "scan", [](Self &s) { return s.call("scan()", [](Module &m) { return m.scan(); }); },
            "A bit for each channel that is touched now: bit 0 for channel 1 to bit 7 for "
            "channel 8.")
        .def(
            "keypad_backlight",
            [](Self &s, const py::int_ &value) {
                const uint8_t byte = byte_value(value, "value");
                s.call("keypad_backlight()", [&](Module &m) { m.keypad_backlight(byte); });
            },
            py::arg("value"), "Set the keypad's backlight (0 to 255).")
        .def(
            "restore_defaults",
            [](Self &s) { s.call("restore_defaults()", [](Module &m) { m.restore_defaults(); }); },
            "Put the default keypad settings back in the settings memory.")
        .def(
            "sleep", [](Self &s) { s.call("sleep()", [](Module &m) { m.sleep(); }); },
            "Send the keypad to sleep until the next transaction.");
}

}  // namespace zentak_python
