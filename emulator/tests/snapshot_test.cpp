// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The picture of the display: a cell of 5x8 dots for each character, custom
// characters lit dot for dot, ROM characters written in their cell, and the
// panel as the backlight and the display switch leave it.
#include <gtest/gtest.h>

#include <string>

#include "emulator/snapshot.h"

namespace {

size_t count(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A box in slot 0 at the first position, then 'A', '<' and the degree sign.
emu::Module showing_a_box() {
    emu::Module m;
    m.write_byte_data(31, 0x40, 0);
    for (uint8_t row : {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F, 0x00})
        m.write_byte_data(32, row, 0);
    m.write_byte_data(31, 0x80, 0);
    for (uint8_t code : {0x00, 0x41, 0x3C, 0xDF}) m.write_byte_data(32, code, 0);
    return m;
}

const std::string lit = "fill=\"#1f2b12\"", dark_lit = "fill=\"#1f2412\"";

TEST(Snapshot, DrawsEveryCellCustomPatternsDotForDotAndRomCharactersAsText) {
    const std::string svg = emu::snapshot_svg(showing_a_box());
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    // The unlit dots of a cell as a pattern, over the 16 x 2 cells.
    EXPECT_EQ(count(svg, "<pattern "), 1u);
    EXPECT_NE(svg.find("width=\"444\" height=\"82\" fill=\"url(#cell)\""), std::string::npos);
    // The box: 5 + 5 x 2 + 5 dots, and the text's colour once for each of
    // the three ROM characters.
    EXPECT_EQ(count(svg, lit), 20u + 3);
    EXPECT_EQ(count(svg, "<text "), 3u);
    for (const char *shown : {">A</text>", ">&lt;</text>", ">°</text>"})
        EXPECT_NE(svg.find(shown), std::string::npos) << shown;
    EXPECT_NE(svg.find("fill=\"#a8c93a\""), std::string::npos) << "the backlit glass";
}

TEST(Snapshot, WithoutBacklightOrWithTheDisplayOff) {
    emu::Module dark = showing_a_box();
    dark.write_byte_data(36, 0, 0);
    const std::string unlit = emu::snapshot_svg(dark);
    EXPECT_EQ(unlit.find("fill=\"#a8c93a\""), std::string::npos);
    EXPECT_EQ(count(unlit, dark_lit), 20u + 3);

    emu::Module off = showing_a_box();
    off.write_byte_data(31, 0x08, 0);
    const std::string blank = emu::snapshot_svg(off);
    EXPECT_EQ(count(blank, lit), 0u);
    EXPECT_EQ(count(blank, "<text "), 0u);
}

}  // namespace
