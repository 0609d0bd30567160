// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// A C++ program on an installed zentak's C++ interface: it includes only
// <zentak/zentak.hpp> and checks, against a bus that cannot be opened, that
// joining raises the bus's failure naming the device and the address.
#include <zentak/zentak.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

int main() {
    // A bus device that no machine has, so that the check runs wherever the
    // program does, a board with its buses included.
    const char *bus = "/nonexistent/zentak-consumer/i2c-0";
    try {
        zentak::Module module(bus, 0x3c);
        std::printf("FAILED: zentak::Module(\"%s\", 0x3c) opened a bus that is not there\n", bus);
        return 1;
    } catch (const std::system_error &e) {
        const int error = e.code().value();
        const std::string what = e.what();
        std::printf("zentak::Module(bus, 0x3c): %s\n", e.what());
        const bool ok =
            error == ENOENT && what.find(std::string("0x3c on ") + bus) != std::string::npos;
        std::printf("module consumer (%s): %s\n", ZENTAK_VERSION_STRING,
                    ok ? "all checks passed" : "FAILED");
        return ok ? 0 : 1;
    }
}
