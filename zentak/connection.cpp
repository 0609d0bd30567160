// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// Connections to modules: which bus, opening and closing, holding a module
// for a sequence of operations, and the library's version.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bus/default_device.h"
#include "bus/wiringpi.h"
#include "zentak/faults.h"
#include "zentak/key_claim.h"
#include "zentak/sharing.h"
#include "zentak/status.h"
#include "zentak/zentak.h"

// Providers without a call for a named bus device (the test providers) leave
// this null; joining then works on their own bus only.
extern "C" int wiringPiI2CSetupInterface(const char *device, int devId) __attribute__((weak));

namespace {

constexpr const char *bus_variable = "ZENTAK_I2C_BUS";

const char *named_bus(const char *bus) {
    if (bus != nullptr && *bus != '\0') return bus;
    const char *from_environment = std::getenv(bus_variable);
    if (from_environment != nullptr && *from_environment != '\0') return from_environment;
    return nullptr;
}

bool all_digits(const char *text) {
    if (*text == '\0') return false;
    for (const char *p = text; *p != '\0'; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// Keeps the connection off standard input, output and error: a program
// started with them closed would otherwise print into the bus device.
int above_standard_streams(int handle) {
    if (handle < 0 || handle > STDERR_FILENO) {
        const int flags = fcntl(handle, F_GETFD);
        if (flags >= 0) fcntl(handle, F_SETFD, flags | FD_CLOEXEC);
        return handle;
    }
    const int moved = fcntl(handle, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    close(handle);
    errno = error;
    return moved;
}

}  // namespace

const char *zentak_version(void) { return ZENTAK_VERSION_STRING; }

int zentak_bus_path(const char *bus, char *path, size_t size) {
    const char *chosen = named_bus(bus);
    if (chosen == nullptr) chosen = zentak_bus::default_device();
    int length;
    if (all_digits(chosen)) {
        char *end = nullptr;
        errno = 0;
        const unsigned long number = std::strtoul(chosen, &end, 10);
        if (errno != 0 || number > INT_MAX) {
            errno = EINVAL;
            return -1;
        }
        length = path != nullptr ? std::snprintf(path, size, "/dev/i2c-%lu", number)
                                 : std::snprintf(nullptr, 0, "/dev/i2c-%lu", number);
    } else if (std::strchr(chosen, '/') != nullptr) {
        length = path != nullptr ? std::snprintf(path, size, "%s", chosen)
                                 : static_cast<int>(std::strlen(chosen));
    } else {
        errno = EINVAL;
        return -1;
    }
    if (path == nullptr || length < 0 || static_cast<size_t>(length) >= size) {
        errno = path == nullptr ? EINVAL : ERANGE;
        return -1;
    }
    return 0;
}

int zentak_join_bus(const char *bus, uint8_t address) {
    using zentak_status::noted;
    int handle;
    if (named_bus(bus) == nullptr) {
        handle = noted([&] { return wiringPiI2CSetup(address); });
    } else {
        char path[PATH_MAX];
        if (zentak_bus_path(bus, path, sizeof path) != 0) {
            zentak_status::note(errno);
            return -1;
        }
        if (wiringPiI2CSetupInterface == nullptr) {
            errno = ENOSYS;
            zentak_status::note(errno);
            return -1;
        }
        handle = noted([&] { return wiringPiI2CSetupInterface(path, address); });
    }
    if (handle < 0) return handle;
    handle = noted([&] { return above_standard_streams(handle); });
    if (handle < 0) return handle;
    if (zentak_sharing::remember(handle, address) != 0) {
        const int error = errno;
        close(handle);
        zentak_keys::after_close();
        errno = error;
        zentak_status::note(error);
        return -1;
    }
    char path[PATH_MAX] = "";
    zentak_bus_path(bus, path, sizeof path);
    zentak_keys::remember(handle, address, path);
    zentak_fault_table::joined(handle);
    return handle;
}

int zentak_join(uint8_t address) { return zentak_join_bus(nullptr, address); }

int zentak_close(int handle) {
    const int result = zentak_sharing::forget_and_close(handle);
    const int error = errno;
    // EBUSY and EBADF leave the connection as it was; any other end closed it.
    if (result == 0 || (error != EBUSY && error != EBADF)) {
        zentak_keys::forget(handle);
        // Closing the descriptor dropped this process's record locks on the device.
        zentak_keys::after_close();
    }
    errno = error;
    return result;
}

int zentak_hold(int handle) { return zentak_hold_within(handle, -1); }

int zentak_hold_within(int handle, int milliseconds) {
    // A handle that is no connection (closed, or from a failed join) would
    // get a hold that keeps no other program out.
    if (handle < 0 || zentak_sharing::known(handle) == 0) {
        errno = EBADF;
        zentak_status::note(errno);
        return -1;
    }
    zentak_sharing::Module *held = nullptr;
    if (zentak_sharing::enter_within(handle, &held, milliseconds) == 0) return 0;
    const int error = errno;
    zentak_sharing::leave(held);
    errno = error;
    // Running out of time is an answer, not a failure of the bus.
    if (error != ETIMEDOUT) zentak_status::note(error);
    return -1;
}

int zentak_release(int handle) {
    if (zentak_sharing::release(handle) == 0) return 0;
    zentak_status::note(errno);
    return -1;
}
