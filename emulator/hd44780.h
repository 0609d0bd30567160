// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// A model of the HD44780 display controller behind the module's display
// commands: DDRAM of a two-line display, CGRAM, the address counter, entry
// mode, display control and display shift, as the instruction set defines them.
#ifndef ZENTAK_EMULATOR_HD44780_H
#define ZENTAK_EMULATOR_HD44780_H

#include <array>
#include <cstdint>
#include <string>

#include "zentak/charrom.h"

namespace emu {

// Instruction bits. An instruction is known by its highest set bit; the bits
// below it are its flags.
namespace hd44780 {
constexpr uint8_t clear = 0x01;
constexpr uint8_t home = 0x02;  // bit 0 is don't-care
constexpr uint8_t entry_mode = 0x04, entry_increment = 0x02, entry_shift = 0x01;
constexpr uint8_t display_control = 0x08, display_on = 0x04, cursor_on = 0x02, blink_on = 0x01;
constexpr uint8_t shift = 0x10, shift_display = 0x08, shift_right = 0x04;
constexpr uint8_t function_set = 0x20, eight_bit = 0x10, two_lines = 0x08;
constexpr uint8_t set_cgram = 0x40, cgram_address = 0x3F;
constexpr uint8_t set_ddram = 0x80, ddram_address = 0x7F;
// DDRAM of a two-line display: the first line at 0x00-0x27, the second at
// 0x40-0x67.
constexpr uint8_t second_line = 0x40, line_end = 0x27;
constexpr uint8_t blank = 0x20;  // the space character
}  // namespace hd44780

class Hd44780 {
  public:
    static constexpr int line_length = 40;  // DDRAM bytes per line in two-line mode
    static constexpr int visible_columns = 16;
    static constexpr int rows = 2;
    static constexpr int pattern_slots = 8;
    static constexpr int pattern_rows = 8;  // of five dots each, the low bits

    Hd44780();

    // What the module's own initialisation leaves: function set two lines,
    // display cleared, on, no cursor, no blink, entry increment without shift.
    // CGRAM is RAM the initialisation does not touch.
    void initialise();

    void instruction(uint8_t code);  // RS = 0
    void data(uint8_t byte);         // RS = 1

    // Instruction classes that need time, so the module can tell a caller
    // that did not wait long enough.
    static bool is_clear(uint8_t code) { return code == hd44780::clear; }
    static bool is_home(uint8_t code) { return (code & ~1) == hd44780::home; }
    static bool is_set_cgram_address(uint8_t code) {
        return (code & (hd44780::set_ddram | hd44780::set_cgram)) == hd44780::set_cgram;
    }

    // The character code shown at a visible position (row 0..1, column 0..15),
    // given the display shift; what the glass shows only when display_on().
    uint8_t visible_code(int row, int column) const;
    uint8_t ddram_at(int row, int index) const { return s_.ddram[row][index]; }
    uint8_t cgram_at(int address) const { return s_.cgram[address & hd44780::cgram_address]; }
    // Rows of a custom pattern, top first, low five bits being the dots.
    std::array<uint8_t, pattern_rows> pattern(int slot) const;

    uint8_t address_counter() const { return s_.address; }
    bool addressing_cgram() const { return s_.cgram_selected; }
    bool increment() const { return s_.increment; }
    bool entry_shift() const { return s_.entry_shift; }
    bool display_on() const { return s_.display_on; }
    bool cursor_on() const { return s_.cursor_on; }
    bool blink_on() const { return s_.blink_on; }
    // How far the display has moved left, 0..39: visible column c shows
    // DDRAM index (c + shift) mod 40 of each line.
    int display_shift() const { return s_.shift; }
    uint8_t function_set() const { return s_.function; }  // the last function-set instruction

    // Everything the controller holds, for keeping a module's display from
    // one run to the next (emulator/state_format.h).
    struct State {
        std::array<std::array<uint8_t, line_length>, rows> ddram{};
        std::array<uint8_t, 64> cgram{};
        uint8_t address = 0;  // 7 bits for DDRAM, 6 for CGRAM
        bool cgram_selected = false;
        bool increment = true;
        bool entry_shift = false;
        bool display_on = false;
        bool cursor_on = false;
        bool blink_on = false;
        int shift = 0;  // 0..39
        uint8_t function = hd44780::function_set | hd44780::eight_bit | hd44780::two_lines;
    };
    const State &state() const { return s_; }
    void restore(const State &state) { s_ = state; }

    // The character generator the glass draws codes 16-255 from: a part of
    // the display as made, not of its state, so never kept between runs.
    zentak::rom::Rom rom() const { return rom_; }
    void set_rom(zentak::rom::Rom rom) { rom_ = rom; }

  private:
    void move_address(bool up);
    void shift_display(bool left);

    State s_;
    zentak::rom::Rom rom_ = zentak::rom::Rom::a00;
};

}  // namespace emu

#endif
