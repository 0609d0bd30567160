// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The display's eight custom character slots: which pattern each holds,
// which the display still has to be sent, and which the frame being drawn
// shows, so that no slot changes under a cell that still shows it.
#ifndef ZENTAK_LCDPROC_CUSTOM_CHARS_H
#define ZENTAK_LCDPROC_CUSTOM_CHARS_H

#include <array>
#include <cstdint>
#include <optional>

namespace zentak_lcdd {

using Pattern = std::array<uint8_t, 8>;  // rows top first, dots in the low five bits

// A slot shows at codes 0-7 and again at 8-15; the frame uses 8-15, since a
// zero byte would end the text that carries it to the display.
constexpr uint8_t slot_code(int slot) { return static_cast<uint8_t>(8 + slot); }

class CustomChars {
  public:
    static constexpr int slots = 8;

    // The code that shows the pattern in this frame: a slot that holds it, or
    // else the slot this frame does not show that was used least recently.
    // None when the frame already shows eight other patterns.
    std::optional<uint8_t> place(const Pattern &pattern);
    // A client's own pattern for a slot (LCDd's set_char).
    void define(int slot, const Pattern &pattern);
    // The frame shows the slot (a client's character placed by number).
    void shows(int slot) { in_frame_[slot] = true; }
    // A new frame begins: it shows no slot yet.
    void new_frame() { in_frame_.fill(false); }

    bool needs_sending(int slot) const { return used_[slot] && !on_display_[slot]; }
    const Pattern &pattern(int slot) const { return patterns_[slot]; }
    void sent(int slot) { on_display_[slot] = true; }
    // The display's patterns are no longer known: send each again.
    void forget() { on_display_.fill(false); }

  private:
    void assign(int slot, const Pattern &pattern);

    std::array<Pattern, slots> patterns_{};
    std::array<bool, slots> used_{}, on_display_{}, in_frame_{};
    std::array<uint64_t, slots> last_use_{};
    uint64_t clock_ = 0;
};

// The patterns of the driver's own characters.
namespace glyph {
// Bars: a partial cell of a vertical bar with 1-7 rows lit from the bottom,
// of a horizontal bar with 1-4 columns lit from the left.
Pattern vbar(int lit_rows);
Pattern hbar(int lit_columns);
extern const Pattern heart_open, heart_filled, arrow_up, arrow_down, checkbox_off, checkbox_on,
    checkbox_gray;
}  // namespace glyph

// ROM codes (HD44780 A00) that serve as icons without a slot.
namespace rom_code {
constexpr uint8_t full_block = 0xFF, arrow_right = 0x7E, arrow_left = 0x7F;
}

}  // namespace zentak_lcdd

#endif
