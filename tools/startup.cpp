// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "tools/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zentak/zentak.h"

namespace {

constexpr int exit_bus_failure = 2;
constexpr int exit_output_failure = 3;

// The last byte that the tool printed was not a line break.
bool output_line_open = false;

// Only where both streams are one terminal does an error land in the middle
// of the output's line; a pipe or a file keeps the tool's bytes as they are.
// Two descriptors are the same terminal when both are terminals with the same
// device number.
bool errors_share_the_output_terminal() {
    struct stat out {};
    struct stat err {};
    return isatty(STDOUT_FILENO) == 1 && isatty(STDERR_FILENO) == 1 &&
           fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
           out.st_rdev == err.st_rdev;
}

// An error report starts on a line of its own on the terminal.
void begin_error_report() {
    if (output_line_open && errors_share_the_output_terminal()) std::fputc('\n', stderr);
}

[[noreturn]] void fail_output(int error) {
    if (error == 0) error = EIO;
    begin_error_report();
    std::fprintf(stderr, "Error: cannot write the output: %s%s\n", std::strerror(error),
                 error == EBADF ? "; standard output is not open" : "");
    std::exit(exit_output_failure);
}

[[noreturn]] void fail(const char *what, int error) {
    std::fflush(stdout);
    begin_error_report();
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
    char path[PATH_MAX];
    if (zentak_bus_path(nullptr, path, sizeof path) != 0) {
        std::fprintf(stderr,
                     "Error: ZENTAK_I2C_BUS=%s is no I2C bus: give its number (3 for "
                     "/dev/i2c-3) or its device path\n",
                     std::getenv("ZENTAK_I2C_BUS"));
        std::exit(1);
    }
    zentak_clearError();
    const int handle = zentak_join(address);
    if (const int error = zentak_error(); error != 0 || handle < 0) {
        char what[PATH_MAX + 32];
        std::snprintf(what, sizeof what, "cannot open the I2C bus %s", path);
        fail(what, error != 0 ? error : EIO);
    }
    return handle;
}

// printf's own form, so that the compiler checks each format against its
// arguments (the format attribute in the header).
void print_or_die(const char *format, ...) {  // NOLINT(cert-dcl50-cpp)
    std::va_list args;
    std::va_list again;
    va_start(args, format);
    va_copy(again, args);
    char small[128];
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    // malloc, not std::string: the tools need no C++ run-time library, which
    // would cost them start-up time.
    char *large = nullptr;
    const char *text = small;
    if (length >= static_cast<int>(sizeof small)) {
        large = static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1));
        if (large == nullptr) fail_output(ENOMEM);
        std::vsnprintf(large, static_cast<size_t>(length) + 1, format, again);
        text = large;
    }
    va_end(again);
    if (length < 0) fail_output(errno);
    const size_t size = static_cast<size_t>(length);
    if (size > 0) {
        if (std::fwrite(text, 1, size, stdout) != size) fail_output(errno);
        output_line_open = text[size - 1] != '\n';
    }
    std::free(large);
}

void flush_or_die() {
    if (std::fflush(stdout) != 0) fail_output(errno);
}

void print_address(uint8_t address) { print_or_die("\nI2C address = %x", address); }

void begin_module_step() { zentak_clearError(); }

void fail_if_module_failed(uint8_t address, const char *doing) {
    const int error = zentak_error();
    if (error == 0) return;
    char what[96];
    std::snprintf(what, sizeof what, "no answer from the module at 0x%02x while %s", address,
                  doing);
    fail(what, error);
}

void fail_endless_key_buffer(uint8_t address, int codes) {
    std::fflush(stdout);
    begin_error_report();
    std::fprintf(stderr,
                 "Error: the module at 0x%02x keeps giving key codes, more than the %d its buffer "
                 "holds; check the address: another chip may be answering there (a blank EEPROM "
                 "reads 0xff)\n",
                 address, codes);
    std::exit(exit_bus_failure);
}

bool keys_read_elsewhere(int handle) {
    static bool said = false;
    if (zentak_error() != EBUSY) return false;
    char text[512];
    if (zentak_keys_note(handle, text, sizeof text) != 1) return false;
    if (!said) {
        std::fflush(stdout);
        begin_error_report();
        std::fprintf(stderr, "Note: %s\n", text);
        said = true;
    }
    zentak_clearError();
    return true;
}

void print_version(int handle, uint8_t address) {
    char version[32];
    begin_module_step();
    Version(handle, version);
    fail_if_module_failed(address, "reading the firmware version");
    print_or_die("\nFirmware Version %s\n", version);
}
