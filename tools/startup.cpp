// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "tools/startup.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zentak/zentak.h"

namespace {

constexpr int exit_bus_failure = 2;

[[noreturn]] void fail(const char *what, int error) {
    std::fflush(stdout);
    const char *hint = failure_hint(error);
    std::fprintf(stderr, "Error: %s: %s%s%s\n", what, std::strerror(error), *hint ? "; " : "",
                 hint);
    std::exit(exit_bus_failure);
}

}  // namespace

int parse_i2c_address(const char *text) {
    char *end = nullptr;
    long value = std::strtol(text, &end, 0);
    if (*text == '\0' || *end != '\0') {
        std::fputs("Error: Chip address is not a number!\n", stderr);
        return -1;
    }
    // The address is a 32-bit number; beyond that it stays at the limit, so
    // it can never wrap back into range where long is wider.
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    if (value <= 2 || value >= 120) {
        std::fputs("Error: Chip address out of range (0x03-0x77)!\n", stderr);
        return -2;
    }
    return static_cast<int>(value);
}

const char *failure_hint(int error) {
    switch (error) {
        case ENOENT:
            return "no I2C bus device (/dev/i2c-*): enable I2C on the board and load i2c-dev";
        case EACCES:
        case EPERM:
            return "run as root or add your user to the i2c group";
        case EBUSY:
            return "a kernel driver already uses this address";
        case ENOTTY:
            return "the bus device is not an I2C adapter";
        case ENXIO:
        case EREMOTEIO:
        case ENODEV:
            return "check the wiring, the power and the address (i2cdetect lists what answers)";
        default:
            return "";
    }
}

int open_module(uint8_t address) {
    zentak_clearError();
    const int handle = zentak_join(address);
    if (const int error = zentak_error(); error != 0 || handle < 0)
        fail("cannot open the I2C bus", error != 0 ? error : EIO);
    return handle;
}

void print_address(uint8_t address) { std::printf("\nI2C address = %x", address); }

void begin_module_step() { zentak_clearError(); }

void fail_if_module_failed(uint8_t address, const char *doing) {
    const int error = zentak_error();
    if (error == 0) return;
    char what[96];
    std::snprintf(what, sizeof what, "no answer from the module at 0x%02x while %s", address,
                  doing);
    fail(what, error);
}

void print_version(int handle, uint8_t address) {
    char version[32];
    begin_module_step();
    Version(handle, version);
    fail_if_module_failed(address, "reading the firmware version");
    std::printf("\nFirmware Version %s\n", version);
}
