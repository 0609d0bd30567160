// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Linked into the tools' recorder builds with -Wl,--wrap for the three
// transaction calls. With ZENTAK_TRACE_MARKS set, standard output is made
// unbuffered and every transaction first writes a mark to it ("\1w" for a
// write, "\1r" for a read), so a good run shows what the tool had printed
// before each transaction. Without it nothing changes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "bus/wiringpi.h"

// The __wrap_ and __real_ names are the linker's for --wrap; nothing else
// would do, so the reserved-identifier check is off for them.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" {
int __real_wiringPiI2CRead(int fd);
int __real_wiringPiI2CWrite(int fd, int data);
int __real_wiringPiI2CWriteReg8(int fd, int reg, int data);
}

namespace {

const bool marking = std::getenv("ZENTAK_TRACE_MARKS") != nullptr;

// Before main, so that no output is ever held back in a buffer.
[[maybe_unused]] const bool unbuffered = marking && std::setvbuf(stdout, nullptr, _IONBF, 0) == 0;

void mark(char kind) {
    if (!marking) return;
    const char text[2] = {'\1', kind};
    if (write(STDOUT_FILENO, text, sizeof text) != sizeof text) std::abort();
}

}  // namespace

extern "C" int __wrap_wiringPiI2CRead(int fd) {
    mark('r');
    return __real_wiringPiI2CRead(fd);
}

extern "C" int __wrap_wiringPiI2CWrite(int fd, int data) {
    mark('w');
    return __real_wiringPiI2CWrite(fd, data);
}

extern "C" int __wrap_wiringPiI2CWriteReg8(int fd, int reg, int data) {
    mark('w');
    return __real_wiringPiI2CWriteReg8(fd, reg, data);
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
