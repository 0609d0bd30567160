// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The front-end layer's bus part: the device a bus text names, joining the
// module, and the hint after a failure. A file of its own, so that programs
// that only parse (and their tests) do not need the library.
#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/frontend.h"
#include "zentak/zentak.h"

namespace frontend {

const Advice tool_advice{"i2cdetect", "ZENTAK_I2C_BUS=N chooses one",
                         "run as root or add your user to the i2c group", nullptr};

void list_buses(char *text, size_t size) {
    constexpr int most = 256;
    long numbers[most];
    int count = 0;
    if (DIR *dev = opendir("/dev")) {
        while (const dirent *entry = readdir(dev)) {
            const char *name = entry->d_name;
            if (std::strncmp(name, "i2c-", 4) != 0 || name[4] < '0' || name[4] > '9') continue;
            char *end = nullptr;
            const long number = std::strtol(name + 4, &end, 10);
            if (*end == '\0' && count < most) numbers[count++] = number;
        }
        closedir(dev);
    }
    // A handful of buses: sorting them in place is plenty.
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && numbers[j - 1] > numbers[j]; --j) {
            const long swap = numbers[j];
            numbers[j] = numbers[j - 1];
            numbers[j - 1] = swap;
        }
    if (size == 0) return;
    text[0] = '\0';
    size_t used = 0;
    for (int i = 0; i < count && used < size; ++i) {
        const int n = std::snprintf(text + used, size - used, "%s%ld", i ? ", " : "", numbers[i]);
        if (n < 0) break;
        used += static_cast<size_t>(n);
    }
}

void failure_hint(int error, const Advice &advice, char *hint, size_t size) {
    if (size == 0) return;
    hint[0] = '\0';
    switch (error) {
        case ENOENT: {
            char buses[256];
            list_buses(buses, sizeof buses);
            if (*buses)
                std::snprintf(hint, size, "the buses here are: %s (%s)", buses, advice.choose_bus);
            else
                std::snprintf(hint, size, "%s",
                              "no I2C bus device (/dev/i2c-*): enable I2C on the board and load "
                              "i2c-dev");
            return;
        }
        case EACCES:
        case EPERM:
            std::snprintf(hint, size, "%s%s%s%s", advice.permission, advice.set_up ? " (" : "",
                          advice.set_up ? advice.set_up : "", advice.set_up ? ")" : "");
            return;
        case EBUSY:
            std::snprintf(hint, size, "a kernel driver already uses this address");
            return;
        case ENOTTY:
            std::snprintf(hint, size, "the bus device is not an I2C adapter");
            return;
        case ENXIO:
        case EREMOTEIO:
        case ENODEV:
            std::snprintf(hint, size,
                          "check the wiring, the power and the address (%s lists what answers)",
                          advice.lister);
            return;
        default:
            return;
    }
}

bool bus_device(const char *bus, const char *source, char *path, size_t size, Message &error) {
    if (bus && !*bus) bus = nullptr;
    if (zentak_bus_path(bus, path, size) == 0) return true;
    if (bus && source) {
        say(error, "%s %s is no I2C bus: give its number (3 for /dev/i2c-3) or its device path",
            source, bus);
    } else {
        const char *variable = std::getenv("ZENTAK_I2C_BUS");
        say(error,
            "ZENTAK_I2C_BUS=%s is no I2C bus: give its number (3 for /dev/i2c-3) or its device "
            "path",
            bus ? bus : (variable ? variable : ""));
    }
    return false;
}

int join_module(const char *bus, const char *source, uint8_t address, const Advice &advice,
                char *path, size_t path_size, Message &error, int &status) {
    if (bus && !*bus) bus = nullptr;
    if (!bus_device(bus, source, path, path_size, error)) {
        status = exit_usage;
        return -1;
    }
    zentak_clearError();
    errno = 0;
    const int handle = zentak_join_bus(bus, address);
    if (handle >= 0) return handle;
    int why = zentak_error();
    if (why == 0) why = errno != 0 ? errno : EIO;
    char hint[512];
    failure_hint(why, advice, hint, sizeof hint);
    say(error, "cannot open the I2C bus %s: %s%s%s", path, std::strerror(why), *hint ? "; " : "",
        hint);
    error.error = why;
    status = exit_module;
    return -1;
}

JoinedModule::~JoinedModule() {
    if (handle_ >= 0) zentak_close(handle_);
}

HexAddress hex_address(uint8_t address) {
    HexAddress hex{};
    std::snprintf(hex.text, sizeof hex.text, "0x%02x", address);
    return hex;
}

}  // namespace frontend
