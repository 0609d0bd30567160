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
    try {
        zentak::Module module(0x3c);
        std::printf("skip: an I2C bus device can be opened here (%s); the check needs none\n",
                    module.bus().c_str());
        return 0;
    } catch (const std::system_error &e) {
        const int error = e.code().value();
        const std::string what = e.what();
        std::printf("zentak::Module(0x3c): %s\n", e.what());
        const bool ok = (error == ENOENT || error == EACCES) &&
                        what.find("0x3c on /dev/i2c-") != std::string::npos;
        std::printf("module consumer (%s): %s\n", ZENTAK_VERSION_STRING,
                    ok ? "all checks passed" : "FAILED");
        return ok ? 0 : 1;
    }
}
