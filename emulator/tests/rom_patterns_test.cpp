// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The ROM characters' dots: shapes nobody could mistake drawn out as
// pictures, and the table against the character map, code by code.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "emulator/rom_patterns.h"
#include "emulator/tests/drawn_pattern.h"
#include "tests/support/cases.h"
#include "zentak/charrom.h"

namespace {

// The rows run from top to bottom, five columns each, with # for a lit dot and a point for a dark
// one. The eighth is the cursor's row, empty in these shapes except for the full block.
struct ShapeCase : NamedCase {
    uint8_t code;
    const char *rows[8];
};

class RomPatternShape : public testing::TestWithParam<ShapeCase> {};

// drawn turns the picture into the same type as the table's entry, so a single dot out of place
// fails the comparison.
TEST_P(RomPatternShape, IsTheCharacterAsTheDisplayDrawsIt) {
    const ShapeCase &c = GetParam();
    EXPECT_EQ(emu::rom_pattern(c.code), drawn(c.rows));
}

// Codes 0x5C and 0x7E are here because they differ from ASCII: this ROM has a yen sign and a right
// arrow there. The zero, the degree sign and the arrow are lopsided, so they would also show a
// pattern mirrored left to right.
INSTANTIATE_TEST_SUITE_P(
    Characters, RomPatternShape,
    testing::Values(
        ShapeCase{"CapitalA",
                  0x41,
                  {".###.", "#...#", "#...#", "#...#", "#####", "#...#", "#...#", "....."}},
        ShapeCase{"ZeroWithItsSlash",
                  0x30,
                  {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###.", "....."}},
        ShapeCase{"Minus",
                  0x2D,
                  {".....", ".....", ".....", "#####", ".....", ".....", ".....", "....."}},
        ShapeCase{
            "Bar", 0x7C, {"..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "....."}},
        ShapeCase{"YenInPlaceOfBackslash",
                  0x5C,
                  {"#...#", ".#.#.", "#####", "..#..", "#####", "..#..", "..#..", "....."}},
        ShapeCase{"RightArrow",
                  0x7E,
                  {".....", "..#..", "...#.", "#####", "...#.", "..#..", ".....", "....."}},
        ShapeCase{"DegreeSign",
                  0xDF,
                  {"###..", "#.#..", "###..", ".....", ".....", ".....", ".....", "....."}},
        ShapeCase{"FullBlockCursorRowToo",
                  0xFF,
                  {"#####", "#####", "#####", "#####", "#####", "#####", "#####", "#####"}},
        ShapeCase{"Space",
                  0x20,
                  {".....", ".....", ".....", ".....", ".....", ".....", ".....", "....."}}),
    ByName());

TEST(RomPatterns, EveryCharacterOfTheMapHasDotsAndEveryBlankCellNone) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int code = 0; code < 256; ++code) {
        const char32_t shown = zentak::rom::to_unicode(uint8_t(code));
        const emu::RomPattern &pattern = emu::rom_pattern(uint8_t(code));
        int lit = 0;
        for (const uint8_t row : pattern) {
            // A row uses its low five bits, one for each column; the mask leaves whatever lies
            // above them, which must be nothing.
            EXPECT_EQ(row & ~0x1F, 0) << "dots beyond the five columns at code " << code;
            lit += __builtin_popcount(row);
        }
        // The custom slots read as 0: their dots are the display's RAM.
        if (shown == 0 || shown == U' ')
            EXPECT_EQ(lit, 0) << "code " << code << " is blank";
        else
            EXPECT_GT(lit, 0) << "code " << code << " (" << zentak::rom::to_utf8(uint8_t(code))
                              << ") has no dots";
    }
}

// The same for the A02 ROM, whose table is its own.
TEST(RomPatterns, EveryA02CharacterHasDotsAndEveryBlankCellNone) {
    using zentak::rom::Rom;
    // Goes through the codes with the ROM named in both lookups. Leaving it out of one would
    // compare the dots of one ROM with the characters of the other.
    for (int code = 0; code < 256; ++code) {
        const char32_t shown = zentak::rom::to_unicode(uint8_t(code), Rom::a02);
        int lit = 0;
        for (const uint8_t row : emu::rom_pattern(uint8_t(code), Rom::a02)) {
            EXPECT_EQ(row & ~0x1F, 0) << "dots beyond the five columns at code " << code;
            lit += __builtin_popcount(row);
        }
        // The character map decides which cells must be blank: a code it gives as 0 or as a space
        // may have no dots, and the rest need at least one.
        if (shown == 0 || shown == U' ')
            EXPECT_EQ(lit, 0) << "code " << code << " is blank";
        else
            EXPECT_GT(lit, 0) << "code " << code << " ("
                              << zentak::rom::to_utf8(uint8_t(code), Rom::a02) << ") has no dots";
    }
}

TEST(RomPatterns, DifferentA02CharactersLookDifferent) {
    using zentak::rom::Rom;
    // Keyed by the dots, with the first code drawn that way as the value, so a second code with
    // the same dots runs into the first.
    std::map<emu::RomPattern, uint8_t> first_with;
    // The codes below 0x10 are the custom slots, which have no dots in the table and would all
    // look alike.
    for (int code = 0x10; code < 256; ++code) {
        const char32_t shown = zentak::rom::to_unicode(uint8_t(code), Rom::a02);
        // Blank cells share the empty pattern and would collide with each other.
        if (shown == U' ') continue;
        // emplace leaves an existing entry as it is: added is then false and at points to the
        // earlier code, which the message names.
        const auto [at, added] =
            first_with.emplace(emu::rom_pattern(uint8_t(code), Rom::a02), code);
        EXPECT_TRUE(added) << "codes " << int(at->second) << " and " << code << " look alike";
    }
}

// A line of the table given the wrong code shows as one character drawn
// as another: different characters must look different. The prolonged
// sound mark and the minus are both a plain bar.
TEST(RomPatterns, DifferentCharactersLookDifferent) {
    // The same search as for the A02 ROM, but here two codes may look alike if the map gives both
    // the same character.
    std::map<emu::RomPattern, uint8_t> first_with;
    for (int code = 0x20; code < 256; ++code) {
        const char32_t shown = zentak::rom::to_unicode(uint8_t(code));
        // 0xB0 is the prolonged sound mark; it is left out because its dots are those of the minus
        // at 0x2D, though the characters differ.
        if (shown == U' ' || code == 0xB0) continue;
        const auto [at, added] = first_with.emplace(emu::rom_pattern(uint8_t(code)), code);
        if (!added) {
            // The two codes share their dots, which is right only when they also stand for one
            // character.
            EXPECT_EQ(zentak::rom::to_unicode(at->second), shown)
                << "codes " << int(at->second) << " and " << code << " look alike";
        }
    }
}

}  // namespace
