// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// bargraph: the keypad's eight channel deltas as a bar graph on the display.
//
//   zentak_bargraph <i2caddress> <frames> [full-scale]
//
// Loads eight custom characters, bars of one to eight dot rows, writes the
// channel numbers on the top row and redraws the bars on the bottom row, once
// every 200 ms for the given number of frames. A delta of full-scale (default
// 255) or more fills its bar. Each frame's deltas are also printed.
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

// Slot s holds a bar s + 1 dot rows high, standing on the bottom row.
void load_bars(int handle) {
    for (uint8_t slot = 0; slot < 8; ++slot) {
        uint8_t pattern[8];
        for (int row = 0; row < 8; ++row) pattern[row] = row >= 7 - slot ? 0x1F : 0x00;
        lcd_createChar(handle, slot, pattern);
    }
}

// The character for a bar: blank for nothing, else the slot of its height.
// Codes 8 to 15 show slots 0 to 7 like codes 0 to 7 do, and unlike 0 they can
// stand in a zero-terminated text.
char bar_for(uint16_t value, unsigned full_scale) {
    const unsigned height = value >= full_scale ? 8 : (value * 8u + full_scale - 1) / full_scale;
    return height == 0 ? ' ' : static_cast<char>(8 + height - 1);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3 && argc != 4) {
        std::fputs("Usage: zentak_bargraph <i2caddress> <frames> [full-scale]\n", stderr);
        return 1;
    }
    const long address = std::strtol(argv[1], nullptr, 0);
    const int frames = std::atoi(argv[2]);
    const long full_scale = argc == 4 ? std::atol(argv[3]) : 255;
    if (address < 0x03 || address > 0x77 || frames < 0 || full_scale < 1 || full_scale > 65535) {
        std::fputs("Error: address 0x03-0x77, frames 0 or more, full-scale 1-65535\n", stderr);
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
    load_bars(handle);
    lcd_string(handle, 1, 1, "0 1 2 3 4 5 6 7");
    check_bus("setting up the display");

    for (int frame = 0; frame < frames; ++frame) {
        if (frame != 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        uint16_t deltas[8];
        delta(handle, deltas);
        check_bus("reading the deltas");

        // Each bar under its channel's number, with a blank between bars.
        char bars[17];
        std::memset(bars, ' ', 16);
        bars[16] = '\0';
        for (int channel = 0; channel < 8; ++channel) {
            bars[channel * 2] = bar_for(deltas[channel], static_cast<unsigned>(full_scale));
            std::printf("%5u", deltas[channel]);
        }
        std::putchar('\n');
        lcd_string(handle, 2, 1, bars);
        check_bus("drawing the bars");
    }
    return 0;
}
