// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "tools/zentak/buses.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

extern "C" {
#include <i2c/smbus.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "zentak/compound.hpp"
#include "zentak/zentak.h"

namespace cli {

std::vector<std::string> all_bus_devices() {
    std::vector<std::pair<long, std::string>> found;
    if (DIR *dev = opendir("/dev")) {
        while (const dirent *entry = readdir(dev)) {
            const char *name = entry->d_name;
            if (std::strncmp(name, "i2c-", 4) != 0 || name[4] == '\0') continue;
            char *end = nullptr;
            const long number = std::strtol(name + 4, &end, 10);
            if (*end == '\0') found.emplace_back(number, std::string("/dev/") + name);
        }
        closedir(dev);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto &f : found) paths.push_back(f.second);
    return paths;
}

std::vector<std::string> bus_devices(const Context &context) {
    const char *chosen = context.bus ? context.bus : std::getenv("ZENTAK_I2C_BUS");
    if (chosen && *chosen) return {bus_path(context)};
    return all_bus_devices();
}

BusScan probe(const std::string &path) {
    BusScan scan{path, 0, false, {}};
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        scan.error = errno;
        return scan;
    }
    // A device that takes no I2C commands (a file, /dev/null) is no bus:
    // say so rather than that nothing answers on it.
    unsigned long functions = 0;
    if (ioctl(fd, I2C_FUNCS, &functions) < 0) {
        scan.error = errno == EINVAL || errno == ENOTTY ? ENOTTY : errno;
        scan.opened = true;
        close(fd);
        return scan;
    }
    for (int address = frontend::lowest_address; address <= frontend::highest_address; ++address) {
        if (ioctl(fd, I2C_SLAVE, address) < 0) {
            if (errno == EBUSY) scan.found.emplace_back(address, true);
            continue;
        }
        // The probe's read would take a reply byte that another program of
        // the library waits for: it is made under the library's lock at
        // that address.
        const int handle = zentak_join_bus(path.c_str(), static_cast<uint8_t>(address));
        const bool held = handle >= 0 && zentak_hold(handle) == 0;
        if (i2c_smbus_read_byte(fd) >= 0) scan.found.emplace_back(address);
        if (held) zentak_release(handle);
        if (handle >= 0) zentak_close(handle);
    }
    close(fd);
    return scan;
}

void identify(const std::string &path, Found &found) {
    const int handle = zentak_join_bus(path.c_str(), static_cast<uint8_t>(found.address));
    if (handle < 0) return;
    if (zentak_hold(handle) == 0) {
        zentak_clearError();
        char version[32] = "";
        Version(handle, version);
        const uint16_t id = ID(handle);
        if (zentak_error() == 0) {
            found.identified = true;
            found.version = version;
            found.id = id;
            found.zentak = zentak::is_module_reply(version, id);
        }
        zentak_release(handle);
    }
    zentak_close(handle);
}

}  // namespace cli
