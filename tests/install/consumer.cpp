// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// A program built against an installed zentak, as a user builds one: it
// includes only the installed header and checks, against a bus that cannot
// be opened, that the failure status and the failed-read results come through,
// and that it runs on the library it was meant to link (shared or static).
//   consumer shared|static
#include <zentak/zentak.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

int failures = 0;

void check(bool ok, const char *what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok) ++failures;
}

bool shared_library_mapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/libzentak.so") != std::string::npos) return true;
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2 || (std::strcmp(argv[1], "shared") != 0 && std::strcmp(argv[1], "static") != 0)) {
        std::fputs("usage: consumer shared|static\n", stderr);
        return 64;
    }
    const bool want_shared = std::strcmp(argv[1], "shared") == 0;
    check(shared_library_mapped() == want_shared,
          want_shared ? "runs on libzentak.so" : "libzentak.a linked in, no libzentak.so");

    // A bus device that no machine has, so that the failure checks run
    // wherever the program does, a board with its buses included.
    setenv("ZENTAK_I2C_BUS", "/nonexistent/zentak-consumer/i2c-0", 1);
    zentak_clearError();
    check(zentak_error() == 0, "no failure before any call");
    const int handle = zentak_join(0x3c);
    check(handle < 0, "joining a bus that is not there fails");
    const int open_error = zentak_error();
    std::printf("zentak_join: %d, zentak_error: %s\n", handle, std::strerror(open_error));
    check(open_error == ENOENT, "the bus device's failure is kept");

    zentak_clearError();
    check(zentak_error() == 0, "zentak_clearError forgets it");
    char version[8];
    Version(handle, version);
    check(std::strcmp(version, "255.255") == 0, "failed version reads give 255.255");
    check(zentak_error() == EBADF, "a call on the failed handle sets EBADF");
    check(key(handle) == 255, "a failed key read gives 255, not 0");
    check(ID(handle) == 0xFEFF, "a device ID from two failed reads is 0xFEFF");
    check(zentak_error() == EBADF, "the first failure stays until cleared");

    std::printf("consumer (%s): %s\n", argv[1], failures == 0 ? "all checks passed" : "FAILED");
    return failures == 0 ? 0 : 1;
}
