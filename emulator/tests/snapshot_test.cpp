// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The picture of the display: a cell of 5x8 dots for each character, lit
// dot for dot from the custom patterns and the ROM's, and the panel as the
// backlight and the display switch leave it.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "emulator/rom_patterns.h"
#include "emulator/snapshot.h"
#include "emulator/tests/drawn_pattern.h"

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

// The lit dots of the picture read back into a pattern for each cell, from
// where they are drawn: 24 pixels in, cells 28 apart across and 43 down,
// dots 5 apart.
std::array<std::array<emu::RomPattern, 16>, 2> lit_cells(const std::string &svg,
                                                         const std::string &fill) {
    std::array<std::array<emu::RomPattern, 16>, 2> cells{};
    for (size_t at = svg.find(fill); at != std::string::npos; at = svg.find(fill, at + 1)) {
        const size_t rect = svg.rfind("<rect ", at);
        int x = 0, y = 0;
        EXPECT_EQ(std::sscanf(svg.c_str() + rect, "<rect x=\"%d\" y=\"%d\"", &x, &y), 2);
        x -= 24;
        y -= 24;
        const int column = x / 28, row = y / 43, dot = x % 28 / 5, dot_row = y % 43 / 5;
        EXPECT_TRUE(row < 2 && column < 16 && dot < 5 && dot_row < 8 && x % 28 % 5 == 0 &&
                    y % 43 % 5 == 0)
            << svg.substr(rect, at - rect);
        if (row < 2 && column < 16 && dot < 5 && dot_row < 8)
            cells[row][column][dot_row] |= 0x10 >> dot;
    }
    return cells;
}

TEST(Snapshot, LightsEachCellsDotsAsItsPatternCustomOrRom) {
    const std::string svg = emu::snapshot_svg(showing_a_box());
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    // The unlit dots of a cell as a pattern, over the 16 x 2 cells.
    EXPECT_EQ(count(svg, "<pattern "), 1u);
    EXPECT_NE(svg.find("width=\"444\" height=\"82\" fill=\"url(#cell)\""), std::string::npos);
    EXPECT_EQ(svg.find("<text"), std::string::npos) << "drawn in a font";
    EXPECT_NE(svg.find("fill=\"#a8c93a\""), std::string::npos) << "the backlit glass";

    const auto cells = lit_cells(svg, lit);
    EXPECT_EQ(cells[0][0], (emu::RomPattern{0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F, 0x00}))
        << "the box";
    EXPECT_EQ(cells[0][1], emu::rom_pattern('A'));
    EXPECT_EQ(cells[0][2], emu::rom_pattern('<'));
    EXPECT_EQ(cells[0][3], emu::rom_pattern(0xDF));
    // The rest shows spaces.
    for (int row = 0; row < 2; ++row)
        for (int column = row == 0 ? 4 : 0; column < 16; ++column)
            EXPECT_EQ(cells[row][column], emu::RomPattern{}) << row << ", " << column;
}

// The same codes on a display with the European ROM draw its characters,
// dot for dot as its character set shows them.
TEST(Snapshot, DrawsTheA02RomsCharactersOnAnA02Display) {
    const uint8_t codes[] = {0xC4, 0xDF, 0x82, 0xBF, 0x7F, 0x5C};
    emu::Module m;
    m.set_rom(zentak::rom::Rom::a02);
    m.write_byte_data(31, 0x80, 0);
    for (const uint8_t code : codes) m.write_byte_data(32, code, 0);
    const auto cells = lit_cells(emu::snapshot_svg(m), lit);
    const char *const a_umlaut[8] = {".#.#.", ".###.", "#...#", "#...#",
                                     "#####", "#...#", "#...#", "....."};
    const char *const sharp_s[8] = {".##..", "#..#.", "#..#.", "###..",
                                    "#..#.", "#..#.", "#.##.", "#...."};
    const char *const zhe[8] = {"#.#.#", "#.#.#", ".###.", "..#..",
                                ".###.", "#.#.#", "#.#.#", "....."};
    const char *const inverted_question[8] = {"..#..", ".....", "..#..", ".#...",
                                              "#....", "#...#", ".###.", "....."};
    const char *const house[8] = {".....", "..#..", ".#.#.", "#...#",
                                  "#...#", "#...#", "#####", "....."};
    const char *const backslash[8] = {".....", "#....", ".#...", "..#..",
                                      "...#.", "....#", ".....", "....."};
    EXPECT_EQ(cells[0][0], drawn(a_umlaut)) << "Ä";
    EXPECT_EQ(cells[0][1], drawn(sharp_s)) << "ß";
    EXPECT_EQ(cells[0][2], drawn(zhe)) << "Ж";
    EXPECT_EQ(cells[0][3], drawn(inverted_question)) << "¿";
    EXPECT_EQ(cells[0][4], drawn(house)) << "⌂";
    EXPECT_EQ(cells[0][5], drawn(backslash)) << "\\";
    // On the usual display the same codes are other characters: 0xDF the
    // degree sign, 0x7F the left arrow, 0x5C the yen sign.
    emu::Module usual;
    usual.write_byte_data(31, 0x80, 0);
    for (const uint8_t code : codes) usual.write_byte_data(32, code, 0);
    const auto a00_cells = lit_cells(emu::snapshot_svg(usual), lit);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(a00_cells[0][i], emu::rom_pattern(codes[i])) << i;
        EXPECT_NE(a00_cells[0][i], cells[0][i]) << i;
    }
}

TEST(Snapshot, WithoutBacklightOrWithTheDisplayOff) {
    emu::Module dark = showing_a_box();
    dark.write_byte_data(36, 0, 0);
    const std::string unlit = emu::snapshot_svg(dark);
    EXPECT_EQ(unlit.find("fill=\"#a8c93a\""), std::string::npos);
    EXPECT_EQ(lit_cells(unlit, dark_lit), lit_cells(emu::snapshot_svg(showing_a_box()), lit));

    emu::Module off = showing_a_box();
    off.write_byte_data(31, 0x08, 0);
    const std::string unlit_svg = emu::snapshot_svg(off);
    EXPECT_EQ(count(unlit_svg, lit), 0u);
}

// Several displays one below the other, each under its address in dots, each
// panel with its own dots: what one module shows is not drawn on another.
TEST(Snapshot, SeveralDisplaysEachUnderItsLabel) {
    emu::Module first = showing_a_box(), second;
    second.write_byte_data(31, 0xC0, 0);  // row 2
    second.write_byte_data(32, 'B', 0);
    second.write_byte_data(36, 0, 0);  // dark
    const std::string svg = emu::snapshot_svg(
        {{emu::module_label(1, 0x3c, false), first}, {emu::module_label(3, 0x3d, true), second}});
    EXPECT_EQ(emu::module_label(3, 0x3d, true), "0x3d on /dev/i2c-3");
    EXPECT_EQ(svg.find("<text"), std::string::npos) << "drawn in a font";
    EXPECT_NE(svg.find("height=\"316\" viewBox=\"0 0 492 316\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("<title>zentak displays: 0x3c backlight 128, 0x3d on /dev/i2c-3 backlight "
                       "0</title>"),
              std::string::npos);
    // Four groups: the first label, its panel, the second label, its panel.
    std::vector<std::string> groups;
    for (size_t at = svg.find("<g transform="); at != std::string::npos;) {
        const size_t end = svg.find("</g>", at);
        groups.push_back(svg.substr(at, end - at));
        at = svg.find("<g transform=", end);
    }
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].rfind("<g transform=\"translate(0 0)\">", 0), 0u);
    EXPECT_EQ(groups[2].rfind("<g transform=\"translate(0 164)\">", 0), 0u);
    EXPECT_EQ(groups[3].rfind("<g transform=\"translate(0 186)\">", 0), 0u);
    const auto label_dots = [](const std::string &label) {
        size_t n = 0;
        for (const char c : label)
            for (const uint8_t row : emu::rom_pattern(static_cast<uint8_t>(c)))
                n += static_cast<size_t>(__builtin_popcount(row & 0x1F));
        return n;
    };
    EXPECT_EQ(count(groups[0], "fill=\"#444444\""), label_dots("0x3c"));
    EXPECT_EQ(count(groups[2], "fill=\"#444444\""), label_dots("0x3d on /dev/i2c-3"));
    EXPECT_EQ(lit_cells(groups[1], lit), lit_cells(emu::snapshot_svg(first), lit));
    EXPECT_NE(groups[1].find("url(#cell1)"), std::string::npos);
    EXPECT_NE(groups[3].find("url(#cell2)"), std::string::npos);
    EXPECT_EQ(count(groups[3], lit), 0u) << "the second panel is dark";
    const auto dark = lit_cells(groups[3], dark_lit);
    EXPECT_EQ(dark[1][0], emu::rom_pattern('B'));
    EXPECT_EQ(dark[0][0], emu::RomPattern{});
}

}  // namespace
