// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// detect: what answers on each bus, and which of it is a zentak module.
// Probing only reads; identifying writes the version and ID commands, so it
// waits for -y.
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

extern "C" {
#include <i2c/smbus.h>
}

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/startup.h"
#include "tools/zentak/buses.h"
#include "tools/zentak/commands.h"
#include "zentak/zentak.h"

namespace cli {

namespace {

// i2cdetect's default range: below 0x03 and above 0x77 are reserved.
constexpr int first_address = 0x03;
constexpr int last_address = 0x77;

struct Found {
    explicit Found(int a, bool used = false) : address(a), in_use(used) {}
    int address;
    bool in_use = false;  // a kernel driver has it
    bool identified = false;
    bool zentak = false;
    std::string version;
    unsigned id = 0;
};

struct BusScan {
    std::string path;
    int error = 0;        // why the bus could not be opened
    bool opened = false;  // ... though it opened: not an I2C adapter
    std::vector<Found> found;
};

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
    for (int address = first_address; address <= last_address; ++address) {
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

// A blank or absent reply reads as all ones (or all zeros on some chips):
// neither is a module's version and ID.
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
            found.zentak = id != 0xFFFF && id != 0 && std::strcmp(version, "255.255") != 0 &&
                           std::strcmp(version, "0.0") != 0;
        }
        zentak_release(handle);
    }
    zentak_close(handle);
}

nlohmann::ordered_json as_json(const std::vector<BusScan> &scans, bool identify_asked) {
    nlohmann::ordered_json buses = nlohmann::ordered_json::array();
    for (const BusScan &scan : scans) {
        nlohmann::ordered_json bus = {{"bus", scan.path}};
        if (scan.error) {
            bus["error"] = std::strerror(scan.error);
            buses.push_back(bus);
            continue;
        }
        nlohmann::ordered_json addresses = nlohmann::ordered_json::array();
        for (const Found &f : scan.found) {
            nlohmann::ordered_json a = {{"address", f.address}, {"in_use", f.in_use}};
            if (identify_asked && !f.in_use) {
                a["zentak"] = f.zentak;
                if (f.identified) {
                    a["version"] = f.version;
                    a["id"] = f.id;
                }
            }
            addresses.push_back(a);
        }
        bus["addresses"] = addresses;
        buses.push_back(bus);
    }
    return {{"buses", buses}};
}

void print_text(const std::vector<BusScan> &scans, bool identify_asked) {
    bool any_unidentified = false;
    for (const BusScan &scan : scans) {
        if (scan.error) {
            const char *hint = hint_for(scan.error);
            print_or_die("%s: %s: %s%s%s\n", scan.path.c_str(),
                         scan.opened ? "cannot scan" : "cannot open", std::strerror(scan.error),
                         *hint ? "; " : "", hint);
            continue;
        }
        if (scan.found.empty()) {
            print_or_die("%s: nothing answers\n", scan.path.c_str());
            continue;
        }
        print_or_die("%s:\n", scan.path.c_str());
        for (const Found &f : scan.found) {
            if (f.in_use) {
                print_or_die("  0x%02x  UU, used by a kernel driver\n", f.address);
            } else if (!identify_asked) {
                print_or_die("  0x%02x  answers\n", f.address);
                any_unidentified = true;
            } else if (f.zentak) {
                print_or_die("  0x%02x  zentak module, firmware %s, device ID 0x%04x\n", f.address,
                             f.version.c_str(), f.id);
            } else {
                print_or_die("  0x%02x  answers, not a zentak module\n", f.address);
            }
        }
    }
    if (any_unidentified)
        print_or_die(
            "zentak detect -y tells which are zentak modules (it writes a command to each)\n");
}

}  // namespace

int run_detect(const Context &context, int argc, char **argv) {
    bool yes = false;
    const Option options[] = {{"yes", false, 'y'}};
    const int first = parse_command_options(*find_command("detect"), argc, argv, options,
                                            [&](int, const char *) { yes = true; });
    if (first < argc)
        fail(exit_usage, "detect takes no arguments (\"%s\"); zentak help detect", argv[first]);
    const std::vector<std::string> paths = bus_devices(context);
    if (paths.empty())
        fail(exit_module, "no I2C bus device (/dev/i2c-*): %s; zentak doctor checks the set-up",
             failure_hint(ENOENT));
    std::vector<BusScan> scans;
    for (const std::string &path : paths) {
        BusScan scan = probe(path);
        if (yes)
            for (Found &f : scan.found)
                if (!f.in_use) identify(path, f);
        scans.push_back(std::move(scan));
    }
    if (context.json)
        print_or_die("%s\n", as_json(scans, yes).dump(2).c_str());
    else
        print_text(scans, yes);
    for (const BusScan &scan : scans)
        if (scan.error == 0) return exit_ok;
    return exit_module;
}

}  // namespace cli
