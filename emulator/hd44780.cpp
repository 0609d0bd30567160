// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "emulator/hd44780.h"

#include <cstdio>
#include <sstream>

namespace emu {

namespace {

// Two-line DDRAM: 0x00-0x27 is the first line, 0x40-0x67 the second. The
// chip leaves 0x28-0x3F and 0x68-0x7F undefined; here they fold back into
// their line, so a stray address cannot write outside the memory.
int line_of(uint8_t address) { return (address & 0x40) ? 1 : 0; }
int index_of(uint8_t address) { return (address & 0x3F) % Hd44780::line_length; }

}  // namespace

Hd44780::Hd44780() { initialise(); }

void Hd44780::initialise() {
    function_ = 0x38;
    instruction(0x01);
    display_on_ = true;
    cursor_on_ = false;
    blink_on_ = false;
    entry_shift_ = false;
}

void Hd44780::instruction(uint8_t code) {
    if (code & 0x80) {  // set DDRAM address
        address_ = code & 0x7F;
        cgram_selected_ = false;
    } else if (code & 0x40) {  // set CGRAM address
        address_ = code & 0x3F;
        cgram_selected_ = true;
    } else if (code & 0x20) {  // function set
        function_ = code;
    } else if (code & 0x10) {  // cursor or display shift: S/C bit 3, R/L bit 2
        const bool right = code & 0x04;
        if (code & 0x08)
            shift_display(!right);
        else
            move_address(right);
    } else if (code & 0x08) {  // display control
        display_on_ = code & 0x04;
        cursor_on_ = code & 0x02;
        blink_on_ = code & 0x01;
    } else if (code & 0x04) {  // entry mode set
        increment_ = code & 0x02;
        entry_shift_ = code & 0x01;
    } else if (code & 0x02) {  // return home: DDRAM address 0, shift undone, DDRAM kept
        address_ = 0;
        cgram_selected_ = false;
        shift_ = 0;
    } else if (code & 0x01) {  // clear display: blanks, address 0, increment, shift undone
        for (auto &line : ddram_) line.fill(0x20);
        address_ = 0;
        cgram_selected_ = false;
        increment_ = true;
        shift_ = 0;
    }
}

void Hd44780::data(uint8_t byte) {
    if (cgram_selected_) {
        // Writing CGRAM never shifts the display.
        cgram_[address_ & 0x3F] = byte;
        address_ = static_cast<uint8_t>((address_ + (increment_ ? 1 : -1)) & 0x3F);
        return;
    }
    ddram_[line_of(address_)][index_of(address_)] = byte;
    move_address(increment_);
    // With display shift on, the display moves so the cursor seems to stay:
    // left while incrementing, right while decrementing.
    if (entry_shift_) shift_display(increment_);
}

void Hd44780::move_address(bool up) {
    if (cgram_selected_) {
        address_ = static_cast<uint8_t>((address_ + (up ? 1 : -1)) & 0x3F);
        return;
    }
    // The counter runs from the end of one line to the start of the other.
    if (up) {
        if (address_ == 0x27)
            address_ = 0x40;
        else if (address_ >= 0x67)
            address_ = 0x00;
        else
            address_ = static_cast<uint8_t>(address_ + 1);
    } else {
        if (address_ == 0x40)
            address_ = 0x27;
        else if (address_ == 0x00)
            address_ = 0x67;
        else
            address_ = static_cast<uint8_t>(address_ - 1);
    }
}

void Hd44780::shift_display(bool left) {
    shift_ = (shift_ + (left ? 1 : line_length - 1)) % line_length;
}

uint8_t Hd44780::visible_code(int row, int column) const {
    return ddram_[row][(column + shift_) % line_length];
}

std::array<uint8_t, 8> Hd44780::pattern(int slot) const {
    std::array<uint8_t, 8> rows_of{};
    for (int r = 0; r < 8; ++r) rows_of[r] = cgram_[(slot & 7) * 8 + r];
    return rows_of;
}

namespace {

std::string hex_bytes(const uint8_t *bytes, size_t n) {
    std::string out;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
    }
    return out;
}

bool parse_hex_bytes(const std::string &text, uint8_t *bytes, size_t n) {
    if (text.size() != 2 * n) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned value = 0;
        if (std::sscanf(text.c_str() + 2 * i, "%2x", &value) != 1) return false;
        bytes[i] = static_cast<uint8_t>(value);
    }
    return true;
}

}  // namespace

std::string Hd44780::serialise() const {
    std::ostringstream out;
    out << "ddram0 " << hex_bytes(ddram_[0].data(), line_length) << '\n'
        << "ddram1 " << hex_bytes(ddram_[1].data(), line_length) << '\n'
        << "cgram " << hex_bytes(cgram_.data(), cgram_.size()) << '\n'
        << "lcd " << int(address_) << ' ' << cgram_selected_ << ' ' << increment_ << ' '
        << entry_shift_ << ' ' << display_on_ << ' ' << cursor_on_ << ' ' << blink_on_ << ' '
        << shift_ << ' ' << int(function_) << '\n';
    return out.str();
}

bool Hd44780::deserialise(const std::string &text) {
    std::istringstream in(text);
    std::string key, value;
    Hd44780 next;
    bool seen[4] = {};
    while (in >> key) {
        if (key == "ddram0" || key == "ddram1") {
            const int line = key == "ddram1";
            if (!(in >> value) || !parse_hex_bytes(value, next.ddram_[line].data(), line_length))
                return false;
            seen[line] = true;
        } else if (key == "cgram") {
            if (!(in >> value) || !parse_hex_bytes(value, next.cgram_.data(), next.cgram_.size()))
                return false;
            seen[2] = true;
        } else if (key == "lcd") {
            int address, cg, inc, es, d, c, b, shift, function;
            if (!(in >> address >> cg >> inc >> es >> d >> c >> b >> shift >> function))
                return false;
            if (address < 0 || address > 0x7F || shift < 0 || shift >= line_length) return false;
            next.address_ = static_cast<uint8_t>(address);
            next.cgram_selected_ = cg;
            next.increment_ = inc;
            next.entry_shift_ = es;
            next.display_on_ = d;
            next.cursor_on_ = c;
            next.blink_on_ = b;
            next.shift_ = shift;
            next.function_ = static_cast<uint8_t>(function);
            seen[3] = true;
        } else {
            std::getline(in, value);  // someone else's line
        }
    }
    if (!(seen[0] && seen[1] && seen[2] && seen[3])) return false;
    *this = next;
    return true;
}

}  // namespace emu
