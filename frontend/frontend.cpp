// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "frontend/frontend.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace frontend {

namespace {

// The last byte printed was not a line break.
bool output_line_open = false;

// Only where both streams are one terminal does an error land in the middle
// of the output's line; a pipe or a file keeps the program's bytes as they
// are. Two descriptors are the same terminal when both are terminals with
// the same device number.
bool errors_share_the_output_terminal() {
    struct stat out {};
    struct stat err {};
    return isatty(STDOUT_FILENO) == 1 && isatty(STDERR_FILENO) == 1 &&
           fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
           out.st_rdev == err.st_rdev;
}

[[noreturn]] void fail_output(int error) {
    if (error == 0) error = EIO;
    die(exit_output, "cannot write the output: %s%s", std::strerror(error),
        error == EBADF ? "; standard output is not open" : "");
}

}  // namespace

void report(const char *label, const char *format, std::va_list args) {
    std::fflush(stdout);
    if (output_line_open && errors_share_the_output_terminal()) std::fputc('\n', stderr);
    std::fputs(label, stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}

void say(Message &message, const char *format, ...) {  // NOLINT(cert-dcl50-cpp)
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(message.text, sizeof message.text, format, args);
    va_end(args);
}

bool parse_number(const char *text, long low, long high, const char *what, long &value,
                  Message &error) {
    char *end = nullptr;
    errno = 0;
    const long number = std::strtol(text, &end, 0);
    if (*text == '\0' || *end != '\0') {
        say(error, "%s \"%s\" is not a number; give it in decimal, as 0x hex or as 0 octal", what,
            text);
        return false;
    }
    if (errno == ERANGE || number < low || number > high) {
        say(error, "%s %s is out of range; it takes %ld to %ld", what, text, low, high);
        return false;
    }
    value = number;
    return true;
}

long parse_number_or_die(const char *text, long low, long high, const char *what) {
    long value = 0;
    Message error;
    if (!parse_number(text, low, high, what, value, error)) die(exit_usage, "%s", error.text);
    return value;
}

AddressText classify_address(const char *text, int &value) {
    char *end = nullptr;
    long number = std::strtol(text, &end, 0);
    if (*text == '\0' || *end != '\0') return AddressText::not_a_number;
    if (number > INT_MAX) number = INT_MAX;
    if (number < INT_MIN) number = INT_MIN;
    if (number < lowest_address || number > highest_address) return AddressText::out_of_range;
    value = static_cast<int>(number);
    return AddressText::valid;
}

bool parse_address(const char *text, const char *source, uint8_t &address, Message &error) {
    int value = 0;
    switch (classify_address(text, value)) {
        case AddressText::valid:
            address = static_cast<uint8_t>(value);
            return true;
        case AddressText::not_a_number:
            say(error,
                "%s \"%s\": the chip address is not a number; give 0x03 to 0x77 (decimal, 0x hex "
                "or 0 octal)",
                source, text);
            return false;
        case AddressText::out_of_range:
            break;
    }
    say(error, "%s %s: the chip address is out of range (0x03-0x77)", source, text);
    return false;
}

uint8_t parse_address_or_die(const char *text, const char *source) {
    uint8_t address = 0;
    Message error;
    if (!parse_address(text, source, address, error)) die(exit_usage, "%s", error.text);
    return address;
}

void die(int status, const char *format, ...) {  // NOLINT(cert-dcl50-cpp)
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

void note(const char *format, ...) {  // NOLINT(cert-dcl50-cpp)
    std::va_list args;
    va_start(args, format);
    report("Note: ", format, args);
    va_end(args);
}

}  // namespace frontend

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
        if (large == nullptr) frontend::fail_output(ENOMEM);
        std::vsnprintf(large, static_cast<size_t>(length) + 1, format, again);
        text = large;
    }
    va_end(again);
    if (length < 0) frontend::fail_output(errno);
    const size_t size = static_cast<size_t>(length);
    if (size > 0) {
        if (std::fwrite(text, 1, size, stdout) != size) frontend::fail_output(errno);
        frontend::output_line_open = text[size - 1] != '\n';
    }
    std::free(large);
}

void flush_or_die() {
    if (std::fflush(stdout) != 0) frontend::fail_output(errno);
}
