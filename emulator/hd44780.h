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

namespace emu {

class Hd44780 {
  public:
    static constexpr int line_length = 40;  // DDRAM bytes per line in two-line mode
    static constexpr int visible_columns = 16;
    static constexpr int rows = 2;
    static constexpr int pattern_slots = 8;

    Hd44780();

    // What the module's own initialisation leaves: function set two lines,
    // display cleared, on, no cursor, no blink, entry increment without shift.
    // CGRAM is RAM the initialisation does not touch.
    void initialise();

    void instruction(uint8_t code);  // RS = 0
    void data(uint8_t byte);         // RS = 1

    // Instruction classes that need time, so the module can tell a caller
    // that did not wait long enough.
    static bool is_clear_or_home(uint8_t code) { return code == 0x01 || (code & 0xFE) == 0x02; }
    static bool is_set_cgram_address(uint8_t code) { return (code & 0xC0) == 0x40; }

    // The character code shown at a visible position (row 0..1, column 0..15),
    // given the display shift; what the glass shows only when display_on().
    uint8_t visible_code(int row, int column) const;
    uint8_t ddram_at(int row, int index) const { return ddram_[row][index]; }
    uint8_t cgram_at(int address) const { return cgram_[address & 0x3F]; }
    // Rows of a custom pattern, top first, low five bits being the dots.
    std::array<uint8_t, 8> pattern(int slot) const;

    uint8_t address_counter() const { return address_; }
    bool addressing_cgram() const { return cgram_selected_; }
    bool increment() const { return increment_; }
    bool entry_shift() const { return entry_shift_; }
    bool display_on() const { return display_on_; }
    bool cursor_on() const { return cursor_on_; }
    bool blink_on() const { return blink_on_; }
    // How far the display has moved left, 0..39: visible column c shows
    // DDRAM index (c + shift) mod 40 of each line.
    int display_shift() const { return shift_; }
    uint8_t function_set() const { return function_; }  // the last function-set instruction

    // The whole state, for keeping a module's display from one run to the next.
    std::string serialise() const;
    bool deserialise(const std::string &text);

  private:
    void move_address(bool up);
    void shift_display(bool left);

    std::array<std::array<uint8_t, line_length>, rows> ddram_{};
    std::array<uint8_t, 64> cgram_{};
    uint8_t address_ = 0;  // 7 bits for DDRAM, 6 for CGRAM
    bool cgram_selected_ = false;
    bool increment_ = true;
    bool entry_shift_ = false;
    bool display_on_ = false;
    bool cursor_on_ = false;
    bool blink_on_ = false;
    int shift_ = 0;
    uint8_t function_ = 0x38;  // 8-bit interface, two lines, 5x8 dots
};

}  // namespace emu

#endif
