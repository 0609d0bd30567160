// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// zentak_tune: show the keypad's channel averages and deltas, and any decoded
// key, a given number of times, so the keys can be tuned while watching.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bus/wiringpi.h"
#include "frontend/startup.h"
#include "zentak/zentak.h"

namespace {

void print_row(const uint16_t (&values)[8]) {
    for (const uint16_t value : values) print_or_die("%4d ", value);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fputs("\nUsage: zentak_tune <i2caddress> <count>", stdout);
        std::fputs("\nCount is the number of times the average and delta are shown", stdout);
        std::fputs("\ntry 10 at first", stdout);
        return 1;
    }
    const int8_t parsed = static_cast<int8_t>(parse_i2c_address(argv[1]));
    if (parsed < 0) return 1;
    const uint8_t address = static_cast<uint8_t>(parsed);
    uint16_t count = static_cast<uint16_t>(std::atoi(argv[2]));

    const int handle = open_module(address);
    print_address(address);
    print_or_die("\nCount set to = %d", count);
    print_version(handle, address);
    flush_or_die();

    uint16_t averages[8];
    uint16_t deltas[8];
    while (count-- != 0) {
        begin_module_step();
        average(handle, averages);
        delay(10);
        delta(handle, deltas);
        fail_if_module_failed(address, "reading the channels");

        // Each cycle is written out as it is shown, so a stopped run keeps it.
        print_or_die("\n\n");
        print_row(averages);
        print_or_die("\n");
        print_row(deltas);
        flush_or_die();
        delay(500);

        // While another program reads the keys, the readings are still shown.
        int8_t code = static_cast<int8_t>(key(handle));
        if (keys_read_elsewhere(handle)) code = 0;
        fail_if_module_failed(address, "reading the key buffer");
        if (code != 0) {
            print_or_die(" Decoded as %d", code);
            flush_or_die();
            clrBuf(handle);
            fail_if_module_failed(address, "clearing the key buffer");
        }
    }
    print_or_die("\n");
    flush_or_die();
    return 0;
}
