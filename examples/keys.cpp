// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// keys: wait for key presses and show each on the display.
//
//   zentak_keys <i2caddress> <count> [seconds]
//
// Polls the keypad's key buffer every 50 ms until count keys have come or
// the seconds (default 30) have passed, shows each key code and how many have
// come on the display, and prints each code on its own line. Exit status 0
// when all have come, 3 when the time ran out first, 2 when the module did not
// answer, 1 on wrong arguments.
#include <zentak/zentak.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Ends the program with status 2 when a bus transaction has failed since the
// last check; the library keeps the first failure's errno for this thread.
void check_bus(const char *doing) {
    if (const int error = zentak_error(); error != 0) {
        std::fprintf(stderr, "Error: %s: %s\n", doing, std::strerror(error));
        std::exit(2);
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3 && argc != 4) {
        std::fputs("Usage: zentak_keys <i2caddress> <count> [seconds]\n", stderr);
        return 1;
    }
    const long address = std::strtol(argv[1], nullptr, 0);
    const int count = std::atoi(argv[2]);
    const int seconds = argc == 4 ? std::atoi(argv[3]) : 30;
    if (address < 0x03 || address > 0x77 || count < 1 || seconds < 0) {
        std::fputs("Error: address 0x03-0x77, count 1 or more, seconds 0 or more\n", stderr);
        return 1;
    }

    zentak_clearError();
    const int handle = zentak_join(static_cast<uint8_t>(address));
    char bus[256] = "";
    zentak_bus_path(nullptr, bus, sizeof bus);
    char doing[300];
    std::snprintf(doing, sizeof doing, "cannot open the I2C bus %s", bus);
    check_bus(doing);

    lcd_clear(handle);
    lcd_string(handle, 1, 1, "Press a key");
    check_bus("writing the prompt");

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int seen = 0;
    while (seen < count) {
        // key() hands out each waiting code once; 0 means none is waiting.
        const uint8_t code = key(handle);
        check_bus("reading the key buffer");
        if (code == 0) {
            if (std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        ++seen;
        std::printf("%u\n", code);
        std::fflush(stdout);

        // Padded to the full row, so that nothing of a longer line stays.
        char text[40];
        std::snprintf(text, sizeof text, "Key %u (%d of %d)", code, seen, count);
        char line[17];
        std::snprintf(line, sizeof line, "%-16.16s", text);
        lcd_string(handle, 2, 1, line);
        check_bus("showing the key");
    }
    if (seen < count) {
        std::fprintf(stderr, "Timed out after %d of %d keys\n", seen, count);
        return 3;
    }
    return 0;
}
