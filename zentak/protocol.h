// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// The module's protocol, inside the library only: its command bytes, the
// settings memory's addresses and the HD44780 instructions the library
// sends by itself, each defined here once.
#ifndef ZENTAK_PROTOCOL_H
#define ZENTAK_PROTOCOL_H

#include <cstdint>

namespace zentak_protocol {

// Command bytes of the common family.
namespace common_cmd {
inline constexpr uint8_t ee_read = 0x90;
inline constexpr uint8_t ee_write = 0x91;
inline constexpr uint8_t reset = 0x95;
inline constexpr uint8_t version = 0xA0;
inline constexpr uint8_t device_id = 0xA1;
}  // namespace common_cmd

// Command bytes of the keypad family.
namespace keypad_cmd {
inline constexpr uint8_t clear_buffer = 1;
inline constexpr uint8_t keys_in_buffer = 2;
inline constexpr uint8_t next_key = 3;
inline constexpr uint8_t key_in = 4;  // also the keypad backlight
inline constexpr uint8_t scan = 5;
inline constexpr uint8_t averages = 10;
inline constexpr uint8_t deltas = 11;
inline constexpr uint8_t ee_reset = 20;
inline constexpr uint8_t sleep = 21;
}  // namespace keypad_cmd

// Settings memory addresses of the keypad settings. Some share their number
// with a keypad command; they are a different thing and only ever follow
// common_cmd::ee_write on the bus.
namespace setting_addr {
inline constexpr uint8_t trigger_high = 18;
inline constexpr uint8_t trigger_low = 19;
inline constexpr uint8_t hyst = 20;
inline constexpr uint8_t key_ptr = 21;
inline constexpr uint8_t key_size = 22;
inline constexpr uint8_t debounce = 23;
inline constexpr uint8_t repeat_high = 24;
inline constexpr uint8_t repeat_low = 25;
inline constexpr uint8_t timebase = 26;
inline constexpr uint8_t default_bl = 27;

// Each keypad setting's name, first address and size in bytes, in the
// settings memory's order. zentak.cpp holds compound.hpp's table to it.
struct Named {
    const char *name;
    uint8_t address, bytes;
};
inline constexpr Named names[] = {
    {"trigger", trigger_high, 2}, {"hyst", hyst, 1},
    {"keyPtr", key_ptr, 1},       {"keySize", key_size, 1},
    {"debounce", debounce, 1},    {"repeat", repeat_high, 2},
    {"timebase", timebase, 1},    {"defaultBL", default_bl, 1},
};
}  // namespace setting_addr

// Command bytes of the display family.
namespace display_cmd {
inline constexpr uint8_t reset = 30;
inline constexpr uint8_t instruction = 31;
inline constexpr uint8_t data = 32;
inline constexpr uint8_t backlight = 36;
inline constexpr uint8_t contrast = 37;
inline constexpr uint8_t mode = 38;
}  // namespace display_cmd

// HD44780 instructions the library sends by itself.
namespace hd44780 {
// No instruction bit set: does nothing. As a two-byte write it is a
// command of its own, so it ends a settings exchange left half done.
inline constexpr uint8_t none = 0x00;
inline constexpr uint8_t clear = 0x01;
inline constexpr uint8_t home = 0x02;
inline constexpr uint8_t entry_dec = 0x04;
inline constexpr uint8_t entry_inc = 0x06;
inline constexpr uint8_t entry_inc_shift = 0x07;
inline constexpr uint8_t display_off = 0x08;
inline constexpr uint8_t display_on = 0x0C;
inline constexpr uint8_t display_on_blink = 0x0D;
inline constexpr uint8_t display_on_cursor = 0x0E;
inline constexpr uint8_t shift_display_left = 0x18;
inline constexpr uint8_t shift_display_right = 0x1C;
inline constexpr uint8_t set_cgram = 0x40;
inline constexpr uint8_t set_ddram_row1 = 0x80;
inline constexpr uint8_t set_ddram_row2 = 0xC0;
}  // namespace hd44780

}  // namespace zentak_protocol

#endif
