// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// zentak_lcd: clear the display, write one message at a row and column, then
// list the key codes waiting in the keypad's buffer.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "frontend/startup.h"
#include "zentak/compound.hpp"
#include "zentak/zentak.h"

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fputs("\nUsage: zentak_lcd <i2caddress> <row> <column> <message>", stdout);
        return 1;
    }
    const int8_t parsed = static_cast<int8_t>(parse_i2c_address(argv[1]));
    if (parsed < 0) return 1;
    const uint8_t address = static_cast<uint8_t>(parsed);
    const int8_t row = static_cast<int8_t>(std::atoi(argv[2]));
    const int8_t column = static_cast<int8_t>(std::atoi(argv[3]));
    const char *message = argv[4];

    const int handle = open_module(address);
    print_address(address);
    print_version(handle, address);
    flush_or_die();

    // The clear and the message are one screen: no other program on the
    // library writes in between. Where no lock can be had the message is
    // still written, as it would be with the module to itself.
    const bool held = zentak_hold(handle) == 0;
    begin_module_step();
    lcd_clear(handle);
    fail_if_module_failed(address, "clearing the display");
    lcd_string(handle, row, column, message);
    fail_if_module_failed(address, "writing the message");
    if (held) zentak_release(handle);

    // Each waiting code is handed out once; a code taken is gone from the
    // module, so each is written out at once. While another program reads
    // the keys there are none to list here.
    bool listed = false;
    const zentak::KeysTaken taken = zentak::take_keys(handle, [&](uint8_t code) {
        if (!listed) print_or_die("\nKeys in buffer \n");
        listed = true;
        print_or_die(" %d", code);
        flush_or_die();
    });
    if (taken.error != 0 && !(taken.error == EBUSY && keys_read_elsewhere(handle)))
        fail_key_drain(address, taken.error);
    flush_or_die();
    return 0;
}
