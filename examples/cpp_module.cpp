// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// cpp_module: the C++ interface in a few lines. Shows the module's firmware
// version and device ID on its display and prints them with the eight
// channel averages.
//
//   zentak_cpp_module <i2caddress> [bus]
//
// bus is a number N for /dev/i2c-N or a device path (default: ZENTAK_I2C_BUS,
// else the board's bus). Exit status 0 when done, 1 on wrong arguments, 2
// when the bus could not be opened or the module did not answer.
#include <zentak/zentak.hpp>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3) {
        std::fputs("Usage: zentak_cpp_module <i2caddress> [bus]\n", stderr);
        return 1;
    }
    const long address = std::strtol(argv[1], nullptr, 0);
    if (address < 0x03 || address > 0x77) {
        std::fputs("Error: the address must be 0x03 to 0x77\n", stderr);
        return 1;
    }
    try {
        zentak::Module module(argc == 3 ? argv[2] : "", static_cast<uint8_t>(address));
        const std::string version = module.version();
        char id[8];
        std::snprintf(id, sizeof id, "%04x", module.device_id());
        const std::array<uint16_t, 8> averages = module.averages();
        std::printf("firmware %s, device ID %s, averages", version.c_str(), id);
        for (const uint16_t average : averages) std::printf(" %u", average);
        std::printf("\n");

        // One screen: nobody else's text lands between its lines.
        const zentak::Hold screen = module.hold();
        module.clear();
        module.write(1, 1, "Firmware " + version);
        module.write(2, 1, std::string("ID ") + id);
    } catch (const std::system_error &e) {
        std::fprintf(stderr, "Error: %s\n", e.what());
        return 2;
    } catch (const std::exception &e) {  // out of memory, say
        std::fprintf(stderr, "Error: %s\n", e.what());
        return 2;
    }
    return 0;
}
