// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "tools/zentak/cli.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/zentak/several.h"
#include "zentak/zentak.h"

namespace cli {

// Turns results of the front-end layer into this command's messages and exit statuses, and ties
// module connections to object lifetimes. Failures found here go through fail(), which prints and
// exits or throws, depending on a process-wide flag that FailureAtOneModule sets. Session joins
// and holds a module; its user calls begin() to clear the library's error state, does the
// transactions, then calls check(), which fails if that state is set. KeyClaim joins in the same
// way but does not hold the module.
const frontend::Advice advice{"zentak detect", "-b N chooses one",
                              "run as root or add your user to the i2c group",
                              "zentak doctor checks the set-up"};

namespace {

bool failures_raise = false;

}  // namespace

// Keeps the previous value instead of assuming false, so nested scopes work: the inner destructor
// puts back true, the outer one false.
FailureAtOneModule::FailureAtOneModule() : outer_(failures_raise) { failures_raise = true; }

FailureAtOneModule::~FailureAtOneModule() { failures_raise = outer_; }

void fail(int status, const char *format, ...) {  // NOLINT(cert-dcl50-cpp)
    std::va_list args;
    va_start(args, format);
    // Thrown text is cut at 1023 characters. The throw unwinds the stack, so a live Session is
    // released on the way; std::exit below runs no destructors of local objects.
    if (failures_raise) {
        char text[1024];
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        throw ModuleFailure{status, text};
    }
    frontend::report("Error: ", format, args);
    va_end(args);
    std::exit(status);
}

long parse_number(const char *text, long low, long high, const char *what) {
    return frontend::parse_number_or_die(text, low, high, what);
}

std::string bus_path(const Context &context) {
    char path[PATH_MAX];
    frontend::Message error;
    if (!frontend::bus_device(context.bus, "-b", path, sizeof path, error))
        fail(exit_usage, "%s", error.text);
    return path;
}

std::string hint_for(int error) {
    char hint[512];
    frontend::failure_hint(error, advice, hint, sizeof hint);
    return hint;
}

bool has_address(const Context &context) {
    return context.address >= 0 || (context.address_variable && *context.address_variable);
}

uint8_t require_address(const Context &context) {
    if (context.address >= 0) return static_cast<uint8_t>(context.address);
    if (context.address_variable && *context.address_variable)
        return frontend::parse_address_or_die(context.address_variable, "ZENTAK_ADDRESS");
    if (context.reads_only) return the_only_module(context);
    fail(exit_usage,
         "no module address: give -a ADDRESS or set ZENTAK_ADDRESS (zentak detect lists the "
         "modules on each bus)");
}

zentak::rom::Rom require_rom(const Context &context) {
    const char *text = context.rom;
    const char *from = "--rom";
    if (!text && context.rom_variable && *context.rom_variable) {
        text = context.rom_variable;
        from = "ZENTAK_ROM";
    }
    // An empty ZENTAK_ROM counts as unset and gives a00, while an empty --rom counts as given and
    // goes to rom_named().
    if (!text) return zentak::rom::Rom::a00;
    if (const auto rom = zentak::rom::rom_named(text)) return *rom;
    fail(exit_usage, "%s \"%s\" is no character ROM: give a00 or a02 (zentak charmap shows which)",
         from, text);
}

Session::Session(const Context &context) : address_(require_address(context)) {
    char path[PATH_MAX];
    frontend::Message error;
    int status = 0;
    handle_ = frontend::join_module(context.bus, "-b", address_, advice, path, sizeof path, error,
                                    status);
    if (handle_ < 0) fail(status, "%s", error.text);
    if (zentak_hold(handle_) != 0) {
        // Saved before zentak_close(), which may change errno. The destructor cannot do the
        // closing, because it does not run for an object whose constructor throws.
        const int why = errno;
        // Closed here: with several modules the failure goes on to the next.
        zentak_close(handle_);
        handle_ = -1;
        fail(exit_module, "cannot hold the module at 0x%02x on %s: %s", address_, path,
             std::strerror(why));
    }
}

Session::~Session() {
    if (handle_ < 0) return;
    zentak_release(handle_);
    zentak_close(handle_);
}

void Session::begin() const { zentak_clearError(); }

void Session::check(const char *doing) const {
    if (const int error = zentak_error(); error != 0) fail_with(error, doing);
}

void Session::fail_with(int error, const char *doing, const char *lost) const {
    // A module that is there on a bus that fails is another matter than one
    // that is not there: its own status, and what to check.
    const int fault = zentak_fault_class(error);
    const char *check = fault == ZENTAK_FAULT_TRANSIENT
                            ? "check the wiring (short wires, pull-ups) and the bus clock (zentak "
                              "doctor)"
                            : "check that the I2C adapter is still there and its driver loaded "
                              "(zentak detect lists the buses)";
    if (fault == ZENTAK_FAULT_TRANSIENT || fault == ZENTAK_FAULT_ADAPTER_GONE)
        fail(exit_bus, "bus error (%s) with the module at 0x%02x while %s: %s%s%s; %s",
             zentak_fault_name(fault), address_, doing, std::strerror(error), lost ? "; " : "",
             lost ? lost : "", check);
    const std::string hint = hint_for(error);
    fail(exit_module, "no answer from the module at 0x%02x while %s: %s%s%s%s%s", address_, doing,
         std::strerror(error), lost ? "; " : "", lost ? lost : "", hint.empty() ? "" : "; ",
         hint.c_str());
}

KeyClaim::KeyClaim(const Context &context) {
    char path[PATH_MAX];
    frontend::Message error;
    int status = 0;
    handle_ = frontend::join_module(context.bus, "-b", require_address(context), advice, path,
                                    sizeof path, error, status);
    if (handle_ < 0) fail(status, "%s", error.text);
}

KeyClaim::~KeyClaim() {
    if (handle_ >= 0) zentak_close(handle_);
}

bool KeyClaim::take() const {
    // A refused claim is an ordinary answer here, so the library's error is cleared; otherwise a
    // later Session::check() could report it as its own.
    if (zentak_claim_keys(handle_) == 0) return true;
    zentak_clearError();
    return false;
}

std::string KeyClaim::note() const {
    char text[512] = "";
    if (zentak_keys_note(handle_, text, sizeof text) != 1) return "another program reads the keys";
    return text;
}

std::string KeyClaim::device() const {
    // Starts empty, so the result is "" if the call writes nothing; its return value is not looked
    // at.
    char path[256] = "";
    zentak_key_device(handle_, path, sizeof path);
    return path;
}

}  // namespace cli
