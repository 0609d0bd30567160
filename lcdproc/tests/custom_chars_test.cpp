// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Which slot a pattern lands in: shared when it is loaded already, never one
// the frame being drawn still shows, the least recently used otherwise.
#include <gtest/gtest.h>

#include "lcdproc/custom_chars.h"

namespace zentak_lcdd {
namespace {

Pattern numbered(uint8_t n) { return Pattern{n, n, n, n, n, n, n, n}; }

TEST(CustomChars, ThePatternOfASlotIsSharedAndSentOnce) {
    CustomChars chars;
    EXPECT_EQ(chars.place(numbered(1)), slot_code(0));
    EXPECT_EQ(chars.place(numbered(2)), slot_code(1));
    EXPECT_EQ(chars.place(numbered(1)), slot_code(0));
    EXPECT_TRUE(chars.needs_sending(0));
    EXPECT_FALSE(chars.needs_sending(2));  // never used
    chars.sent(0);
    chars.new_frame();
    EXPECT_EQ(chars.place(numbered(1)), slot_code(0));
    EXPECT_FALSE(chars.needs_sending(0));
    chars.forget();
    EXPECT_TRUE(chars.needs_sending(0));
}

TEST(CustomChars, ANinthPatternInOneFrameFindsNoSlot) {
    CustomChars chars;
    for (uint8_t n = 0; n < 8; ++n) EXPECT_EQ(chars.place(numbered(n)), slot_code(n));
    EXPECT_EQ(chars.place(numbered(8)), std::nullopt);
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(chars.pattern(slot), numbered(slot));
}

TEST(CustomChars, ANewPatternTakesTheLeastRecentlyUsedSlotTheFrameDoesNotShow) {
    CustomChars chars;
    for (uint8_t n = 0; n < 8; ++n) chars.place(numbered(n));
    for (int slot = 0; slot < 8; ++slot) chars.sent(slot);
    chars.new_frame();
    chars.place(numbered(0));  // slot 0 used again, and shown by this frame
    chars.shows(1);            // a client's character in slot 1
    EXPECT_EQ(chars.place(numbered(9)), slot_code(2));
    EXPECT_TRUE(chars.needs_sending(2));
    EXPECT_EQ(chars.place(numbered(10)), slot_code(3));
}

TEST(CustomChars, AClientsPatternReplacesTheSlotsAndIsSentOnce) {
    CustomChars chars;
    chars.place(numbered(1));
    chars.sent(0);
    chars.new_frame();
    chars.define(0, numbered(7));
    EXPECT_TRUE(chars.needs_sending(0));
    chars.sent(0);
    chars.define(0, numbered(7));
    EXPECT_FALSE(chars.needs_sending(0));
    // Slot 0 is in this frame now: a bar's pattern goes elsewhere.
    EXPECT_EQ(chars.place(numbered(1)), slot_code(1));
}

TEST(CustomChars, BarPatternsLightFromTheBottomAndFromTheLeft) {
    EXPECT_EQ(glyph::vbar(1), (Pattern{0, 0, 0, 0, 0, 0, 0, 0x1F}));
    EXPECT_EQ(glyph::vbar(7), (Pattern{0, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F}));
    EXPECT_EQ(glyph::hbar(1), numbered(0x10));
    EXPECT_EQ(glyph::hbar(4), numbered(0x1E));
}

}  // namespace
}  // namespace zentak_lcdd
