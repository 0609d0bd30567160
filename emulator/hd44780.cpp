// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "emulator/hd44780.h"

namespace emu {

namespace {

namespace bits = hd44780;

// The chip leaves 0x28-0x3F and 0x68-0x7F undefined; here they fold back into
// their line, so a stray address cannot write outside the memory.
int line_of(uint8_t address) { return (address & bits::second_line) ? 1 : 0; }
int index_of(uint8_t address) {
    constexpr uint8_t within_line = bits::second_line - 1;
    return (address & within_line) % Hd44780::line_length;
}

uint8_t cgram_step(uint8_t address, bool up) {
    return static_cast<uint8_t>((address + (up ? 1 : -1)) & bits::cgram_address);
}

}  // namespace

Hd44780::Hd44780() { initialise(); }

void Hd44780::initialise() {
    s_.function = bits::function_set | bits::eight_bit | bits::two_lines;
    instruction(bits::clear);
    s_.display_on = true;
    s_.cursor_on = false;
    s_.blink_on = false;
    s_.entry_shift = false;
}

void Hd44780::instruction(uint8_t code) {
    if (code & bits::set_ddram) {
        s_.address = code & bits::ddram_address;
        s_.cgram_selected = false;
    } else if (code & bits::set_cgram) {
        s_.address = code & bits::cgram_address;
        s_.cgram_selected = true;
    } else if (code & bits::function_set) {
        s_.function = code;
    } else if (code & bits::shift) {
        const bool right = code & bits::shift_right;
        if (code & bits::shift_display)
            shift_display(!right);
        else
            move_address(right);
    } else if (code & bits::display_control) {
        s_.display_on = code & bits::display_on;
        s_.cursor_on = code & bits::cursor_on;
        s_.blink_on = code & bits::blink_on;
    } else if (code & bits::entry_mode) {
        s_.increment = code & bits::entry_increment;
        s_.entry_shift = code & bits::entry_shift;
    } else if (code & bits::home) {  // DDRAM address 0, shift undone, DDRAM kept
        s_.address = 0;
        s_.cgram_selected = false;
        s_.shift = 0;
    } else if (code & bits::clear) {  // blanks, address 0, increment, shift undone
        for (auto &line : s_.ddram) line.fill(bits::blank);
        s_.address = 0;
        s_.cgram_selected = false;
        s_.increment = true;
        s_.shift = 0;
    }
}

void Hd44780::data(uint8_t byte) {
    if (s_.cgram_selected) {
        // Writing CGRAM never shifts the display.
        s_.cgram[s_.address & bits::cgram_address] = byte;
        s_.address = cgram_step(s_.address, s_.increment);
        return;
    }
    s_.ddram[line_of(s_.address)][index_of(s_.address)] = byte;
    move_address(s_.increment);
    // With display shift on, the display moves so the cursor seems to stay:
    // left while incrementing, right while decrementing.
    if (s_.entry_shift) shift_display(s_.increment);
}

void Hd44780::move_address(bool up) {
    if (s_.cgram_selected) {
        s_.address = cgram_step(s_.address, up);
        return;
    }
    // The counter runs from the end of one line to the start of the other.
    constexpr uint8_t last = bits::second_line + bits::line_end;
    if (up) {
        if (s_.address == bits::line_end)
            s_.address = bits::second_line;
        else if (s_.address >= last)
            s_.address = 0x00;
        else
            s_.address = static_cast<uint8_t>(s_.address + 1);
    } else {
        if (s_.address == bits::second_line)
            s_.address = bits::line_end;
        else if (s_.address == 0x00)
            s_.address = last;
        else
            s_.address = static_cast<uint8_t>(s_.address - 1);
    }
}

void Hd44780::shift_display(bool left) {
    s_.shift = (s_.shift + (left ? 1 : line_length - 1)) % line_length;
}

uint8_t Hd44780::visible_code(int row, int column) const {
    return s_.ddram[row][(column + s_.shift) % line_length];
}

std::array<uint8_t, Hd44780::pattern_rows> Hd44780::pattern(int slot) const {
    std::array<uint8_t, pattern_rows> rows_of{};
    for (int r = 0; r < pattern_rows; ++r)
        rows_of[r] = s_.cgram[(slot % pattern_slots) * pattern_rows + r];
    return rows_of;
}

}  // namespace emu
