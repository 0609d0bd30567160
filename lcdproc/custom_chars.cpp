// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Slot bookkeeping and the driver's own character patterns.
#include "lcdproc/custom_chars.h"

namespace zentak_lcdd {

// Shares the eight slots between the driver's own glyphs, through place, and a client's patterns,
// through define. Both stamp the slot from one counter and mark it shown until new_frame. Both
// store new contents through assign, which makes the slot due for sending; a pattern already held
// is reused and not sent again.
std::optional<uint8_t> CustomChars::place(const Pattern &pattern) {
    int choice = -1;
    for (int slot = 0; slot < slots; ++slot)
        if (used_[slot] && patterns_[slot] == pattern) choice = slot;
    if (choice < 0) {
        for (int slot = 0; slot < slots; ++slot) {
            // Refilling this slot would change cells already drawn in this frame.
            if (in_frame_[slot]) continue;
            if (!used_[slot]) {
                choice = slot;
                break;
            }
            // With stamps 5, 3 and 9 on the candidates and no unused slot, the one stamped 3 is
            // replaced.
            if (choice < 0 || last_use_[slot] < last_use_[choice]) choice = slot;
        }
        if (choice < 0) return std::nullopt;
        assign(choice, pattern);
    }
    in_frame_[choice] = true;
    last_use_[choice] = ++clock_;
    return slot_code(choice);
}

void CustomChars::define(int slot, const Pattern &pattern) {
    if (!used_[slot] || patterns_[slot] != pattern) assign(slot, pattern);
    in_frame_[slot] = true;
    last_use_[slot] = ++clock_;
}

void CustomChars::assign(int slot, const Pattern &pattern) {
    patterns_[slot] = pattern;
    used_[slot] = true;
    on_display_[slot] = false;
}

namespace glyph {

Pattern vbar(int lit_rows) {
    Pattern p{};
    // Row 7 is the bottom: 3 lit rows fill rows 5 to 7.
    for (int row = 8 - lit_rows; row < 8; ++row) p[row] = 0x1F;
    return p;
}

Pattern hbar(int lit_columns) {
    Pattern p{};
    // For 2 columns, 0x1F << 3 is 0xF8, masked to 0x18: the two left dots.
    p.fill(static_cast<uint8_t>((0x1F << (5 - lit_columns)) & 0x1F));
    return p;
}

const Pattern heart_open{0x00, 0x0A, 0x15, 0x11, 0x11, 0x0A, 0x04, 0x00};
const Pattern heart_filled{0x00, 0x0A, 0x1F, 0x1F, 0x1F, 0x0E, 0x04, 0x00};
const Pattern arrow_up{0x04, 0x0E, 0x15, 0x04, 0x04, 0x04, 0x04, 0x00};
const Pattern arrow_down{0x04, 0x04, 0x04, 0x04, 0x15, 0x0E, 0x04, 0x00};
const Pattern checkbox_off{0x00, 0x1F, 0x11, 0x11, 0x11, 0x1F, 0x00, 0x00};
const Pattern checkbox_on{0x00, 0x1F, 0x1B, 0x15, 0x1B, 0x1F, 0x00, 0x00};
const Pattern checkbox_gray{0x00, 0x1F, 0x15, 0x1B, 0x15, 0x1F, 0x00, 0x00};

}  // namespace glyph

}  // namespace zentak_lcdd
