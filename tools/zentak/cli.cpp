// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "tools/zentak/cli.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/startup.h"
#include "zentak/zentak.h"

namespace cli {

namespace {

void report(const char *label, const char *format, std::va_list args) {
    std::fflush(stdout);
    std::fputs(label, stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}

}  // namespace

void fail(int status, const char *format, ...) {  // NOLINT(cert-dcl50-cpp)
    std::va_list args;
    va_start(args, format);
    report("Error: ", format, args);
    va_end(args);
    std::exit(status);
}

void warn(const char *format, ...) {  // NOLINT(cert-dcl50-cpp)
    std::va_list args;
    va_start(args, format);
    report("Warning: ", format, args);
    va_end(args);
}

long parse_number(const char *text, long low, long high, const char *what) {
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 0);
    if (*text == '\0' || *end != '\0')
        fail(exit_usage, "%s \"%s\" is not a number; give it in decimal or as 0x hex", what, text);
    if (errno == ERANGE || value < low || value > high)
        fail(exit_usage, "%s %s is out of range; it takes %ld to %ld", what, text, low, high);
    return value;
}

std::string bus_path(const Context &context) {
    char path[PATH_MAX];
    if (zentak_bus_path(context.bus, path, sizeof path) != 0) {
        const char *text = context.bus ? context.bus : std::getenv("ZENTAK_I2C_BUS");
        fail(exit_usage,
             "%s%s is no I2C bus: give its number (3 for /dev/i2c-3) or its device path",
             context.bus ? "-b " : "ZENTAK_I2C_BUS=", text ? text : "");
    }
    return path;
}

const char *hint_for(int error) {
    switch (error) {
        case ENXIO:
        case EREMOTEIO:
        case ENODEV:
            return "check the wiring, the power and the address (zentak detect lists what "
                   "answers)";
        case EACCES:
        case EPERM:
            return "run as root or add your user to the i2c group (zentak doctor checks the "
                   "set-up)";
        default:
            return failure_hint(error);
    }
}

uint8_t require_address(const Context &context) {
    if (context.address < 0)
        fail(exit_usage,
             "no module address: give -a ADDRESS or set ZENTAK_ADDRESS (zentak detect lists the "
             "modules on each bus)");
    return static_cast<uint8_t>(context.address);
}

Session::Session(const Context &context) : address_(require_address(context)) {
    const std::string path = bus_path(context);
    handle_ = zentak_join_bus(context.bus, address_);
    if (handle_ < 0) {
        const int error = errno;
        const char *hint = hint_for(error);
        fail(exit_module, "cannot open the I2C bus %s: %s%s%s", path.c_str(), std::strerror(error),
             *hint ? "; " : "", hint);
    }
    if (zentak_hold(handle_) != 0) {
        const int error = errno;
        fail(exit_module, "cannot hold the module at 0x%02x on %s: %s", address_, path.c_str(),
             std::strerror(error));
    }
}

Session::~Session() {
    if (handle_ < 0) return;
    zentak_release(handle_);
    zentak_close(handle_);
}

void Session::begin() const { zentak_clearError(); }

void Session::check(const char *doing) const {
    const int error = zentak_error();
    if (error == 0) return;
    const char *hint = hint_for(error);
    fail(exit_module, "no answer from the module at 0x%02x while %s: %s%s%s", address_, doing,
         std::strerror(error), *hint ? "; " : "", hint);
}

KeyClaim::KeyClaim(const Context &context) {
    const uint8_t address = require_address(context);
    handle_ = zentak_join_bus(context.bus, address);
    if (handle_ < 0) {
        const int error = errno;
        const char *hint = hint_for(error);
        fail(exit_module, "cannot open the I2C bus %s: %s%s%s", bus_path(context).c_str(),
             std::strerror(error), *hint ? "; " : "", hint);
    }
}

KeyClaim::~KeyClaim() {
    if (handle_ >= 0) zentak_close(handle_);
}

bool KeyClaim::take() const {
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
    char path[256] = "";
    zentak_key_device(handle_, path, sizeof path);
    return path;
}

}  // namespace cli
