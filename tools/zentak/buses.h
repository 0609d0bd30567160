// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The machine's I2C buses and what answers on them, as detect and doctor
// see them.
#ifndef ZENTAK_TOOLS_ZENTAK_BUSES_H
#define ZENTAK_TOOLS_ZENTAK_BUSES_H

#include <string>
#include <vector>

#include "tools/zentak/cli.h"

namespace cli {

// The bus device -b or ZENTAK_I2C_BUS names, or else every /dev/i2c-N in
// the order of N.
std::vector<std::string> bus_devices(const Context &context);

// Every /dev/i2c-N, in the order of N.
std::vector<std::string> all_bus_devices();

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

// The addresses 0x03 to 0x77 (i2cdetect's range) that answer an SMBus
// receive byte, which only reads, or that a kernel driver uses; each read
// under the library's lock at that address. A device that takes no I2C
// commands is an error (ENOTTY), not an empty bus.
BusScan probe(const std::string &path);

// Asks the address that answered for its firmware version and device ID
// (which writes a command byte to it), under the library's lock, and tells
// whether that is a zentak module's reply.
void identify(const std::string &path, Found &found);

}  // namespace cli

#endif
