// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// What the parts of the Python module share: the Python-side Module (one
// zentak::Module, called with the interpreter lock released) and the
// argument checks that turn out-of-range values into ValueError.
#ifndef ZENTAK_PYTHON_BINDING_H
#define ZENTAK_PYTHON_BINDING_H

#include <pybind11/pybind11.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "python/src/stand_in.h"
#include "zentak/charrom.h"
#include "zentak/key_wait.hpp"
#include "zentak/zentak.hpp"

namespace zentak_python {

namespace py = pybind11;

// A Python int within [low, high], else ValueError naming what it is.
long long in_range(const py::int_ &value, long long low, long long high, const char *what);
inline uint8_t byte_value(const py::int_ &value, const char *what) {
    return static_cast<uint8_t>(in_range(value, 0, 255, what));
}

// The C++ interface's failure, its message naming the Python operation.
std::system_error renamed(const std::system_error &e, const char *name);

// A failure after which a key code may be lost: its own words, then what
// it may have cost, as the tools say it.
class KeyMayBeLost : public std::system_error {
  public:
    explicit KeyMayBeLost(const std::system_error &e);
    const char *what() const noexcept override { return what_.c_str(); }

  private:
    std::string what_;
};

class Module {
  public:
    // rom: "a00" or "a02", the display's character ROM that lcd.write maps to.
    Module(const py::int_ &address, const py::object &bus, const py::object &rom);

    // Runs one step on the module with the interpreter lock released, so
    // that other Python threads go on during its transactions and pauses.
    // The shared lock keeps close() from ending the connection under it. A
    // failure is named after the Python operation (name, e.g. "key()").
    template <class Step>
    auto call(const char *name, Step step) {
        const py::gil_scoped_release unlocked;
        const std::shared_lock using_it(closing_);
        try {
            // While this thread holds, its holds are its stand-in's.
            if (const auto stand_in = StandIn::of_this_thread())
                return stand_in->run([&] { return step(module_); });
            return step(module_);
        } catch (const std::system_error &e) {
            throw renamed(e, name);
        }
    }

    // As call(), for an operation that takes key codes: a failure after
    // which the library counts a code that may be lost says so.
    template <class Step>
    auto call_taking_keys(const char *name, Step step) {
        const uint32_t lost_before = keys_lost();
        try {
            return call(name, step);
        } catch (const std::system_error &e) {
            if (keys_lost() != lost_before) throw KeyMayBeLost(e);
            throw;
        }
    }

    void close();
    bool closed();
    // True while close() waits for the operations under way: a wait for
    // keys ends then rather than keep close() waiting.
    bool ending() const { return ending_.load(); }
    // What wait_key() keeps between waits (zentak_keyd's input device).
    zentak::KeyWaiter &key_waiter() { return key_waiter_; }
    int handle();
    uint8_t address() const { return module_.address(); }
    const std::string &bus() const { return module_.bus(); }
    zentak::rom::Rom rom() const { return rom_; }
    // Whether this program last set the display's text to run right to left
    // (lcd.write then sends a row as one text: pieces placed by address
    // would go the wrong way).
    bool text_runs_left() const { return text_runs_left_.load(std::memory_order_relaxed); }
    void set_text_runs_left(bool left) { text_runs_left_.store(left, std::memory_order_relaxed); }

    // Holds entered through hold() and not yet left, by thread: close()
    // waits for other threads' holds to end without keeping the closing
    // lock, which their operations need, and refuses new ones meanwhile.
    void hold_begins(const char *name);
    void hold_ends(std::thread::id holder);
    // A failure of name on this module, as the C++ interface words one.
    std::system_error failure(const char *name, int error) const;

  private:
    // Key takes of this connection whose reply was lost (zentak_faults()).
    uint32_t keys_lost() const;

    zentak::rom::Rom rom_;
    std::atomic<bool> text_runs_left_{false};
    zentak::Module module_;
    std::shared_mutex closing_;
    std::atomic<bool> ending_{false};
    zentak::KeyWaiter key_waiter_;
    std::mutex holds_mutex_;
    std::condition_variable holds_ended_;
    std::map<std::thread::id, int> holds_;
    bool closing_now_ = false;
};

// `with module.hold():` keeps the module for the block, for this thread;
// it ends on whichever thread its object does.
class Hold {
  public:
    // name: what a failure's message calls the operation.
    explicit Hold(Module &module, const char *name = "hold()") : module_(module), name_(name) {}
    // A hold never left lets go when it is collected, on any thread.
    ~Hold();
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;
    Hold(Hold &&other) noexcept
        : module_(other.module_),
          name_(other.name_),
          held_(std::exchange(other.held_, false)),
          holder_(other.holder_),
          stand_in_(std::move(other.stand_in_)) {}
    void enter();
    void exit();

  private:
    // The end of the hold on its stand-in (the library's hold let go when
    // release), with the interpreter's lock let go: the stand-in may be
    // finishing work that asks for it. 0, or the release's errno.
    int let_go(bool release);

    Module &module_;
    const char *name_;
    bool held_ = false;
    std::thread::id holder_;
    std::shared_ptr<StandIn> stand_in_;
};

void bind_module(py::module_ &m);
void bind_settings(py::module_ &m);
void bind_lcd(py::module_ &m);
void bind_key_waits(py::module_ &m);
void bind_tuning(py::module_ &m);

}  // namespace zentak_python

#endif
