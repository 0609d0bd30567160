// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The display model against the HD44780 instruction set: where data bytes
// land for each entry mode, the two shifts, the line boundaries of two-line
// DDRAM, clear and home, and CGRAM.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/hd44780.h"
#include "emulator/report.h"
#include "tests/support/cases.h"

namespace {

using emu::Hd44780;

// One step: an instruction, or a text whose bytes go as data.
struct Step {
    int instruction = -1;
    std::string text;
};
Step ins(int code) { return {code, {}}; }
Step txt(const std::string &text) { return {-1, text}; }

void play(Hd44780 &lcd, const std::vector<Step> &steps) {
    for (const Step &s : steps) {
        if (s.instruction >= 0) lcd.instruction(static_cast<uint8_t>(s.instruction));
        for (unsigned char c : s.text) lcd.data(c);
    }
}

std::string line(const Hd44780 &lcd, int row) {
    std::string out;
    for (int c = 0; c < Hd44780::visible_columns; ++c) out += char(lcd.visible_code(row, c));
    return out;
}

struct DdramCase : NamedCase {
    std::vector<Step> steps;  // after a clear
    std::string row1, row2;   // what is visible
    int address;              // the address counter afterwards
    int shift;
};
class Ddram : public testing::TestWithParam<DdramCase> {};

TEST_P(Ddram, PlacesDataAndMovesAsTheInstructionSetSays) {
    const DdramCase &c = GetParam();
    Hd44780 lcd;
    lcd.instruction(0x01);
    play(lcd, c.steps);
    EXPECT_EQ(line(lcd, 0), c.row1);
    EXPECT_EQ(line(lcd, 1), c.row2);
    EXPECT_EQ(lcd.address_counter(), c.address);
    EXPECT_FALSE(lcd.addressing_cgram());
    EXPECT_EQ(lcd.display_shift(), c.shift);
}

const std::string blank(16, ' ');

INSTANTIATE_TEST_SUITE_P(
    InstructionSet, Ddram,
    testing::Values(
        DdramCase{"IncrementFromHome", {txt("AB")}, "AB" + std::string(14, ' '), blank, 2, 0},
        DdramCase{"SecondRowAt0x40", {ins(0xC2), txt("Hello")}, blank, "  Hello         ", 0x47, 0},
        // Past column 16 the text goes on into the hidden rest of the line,
        // and after address 0x27 into the second line.
        DdramCase{"LongTextRunsThroughTheLineIntoTheNext",
                  {ins(0x8A), txt("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefgh")},
                  "          ABCDEF",
                  "456789abcdefgh  ",
                  0x4E,
                  0},
        DdramCase{"SecondLineRunsOnIntoTheFirst",
                  {ins(0xE6), txt("XYZ")},
                  "Z" + std::string(15, ' '),
                  blank,
                  0x01,
                  0},
        DdramCase{"DecrementWritesLeftwards",
                  {ins(0x04), ins(0x85), txt("AB")},
                  "    BA          ",
                  blank,
                  0x03,
                  0},
        DdramCase{"DecrementFromSecondLineStartGoesToFirstLineEnd",
                  {ins(0x04), ins(0xC0), txt("AB")},
                  blank,
                  "A" + std::string(15, ' '),
                  0x26,
                  0},
        DdramCase{"DecrementFromZeroGoesToSecondLineEnd",
                  {ins(0x04), ins(0x80), txt("A")},
                  "A" + std::string(15, ' '),
                  blank,
                  0x67,
                  0},
        // Display shift with increment: the display moves left a place per
        // character, so the text appears to come in from the right.
        DdramCase{"IncrementWithDisplayShift",
                  {ins(0x90), ins(0x07), txt("XY")},
                  std::string(14, ' ') + "XY",
                  blank,
                  0x12,
                  2},
        DdramCase{"DecrementWithDisplayShiftMovesTheDisplayRight",
                  {ins(0x05), ins(0x81), txt("AB")},
                  "  BA            ",
                  blank,
                  0x67,
                  38},
        DdramCase{"DisplayShiftLeftMovesBothLines",
                  {txt("ABC"), ins(0xC0), txt("xyz"), ins(0x18)},
                  "BC" + std::string(14, ' '),
                  "yz" + std::string(14, ' '),
                  0x43,
                  1},
        DdramCase{"DisplayShiftRightBringsInTheLineEnd",
                  {ins(0xA7), txt("E"), ins(0x80), ins(0x1C)},
                  "E" + std::string(15, ' '),
                  blank,
                  0x00,
                  39},
        DdramCase{"CursorShiftMovesTheAddressOnly",
                  {ins(0x14), ins(0x14), txt("A"), ins(0x10), ins(0x10), txt("B")},
                  " BA             ",
                  blank,
                  0x02,
                  0},
        DdramCase{"CursorShiftCrossesFromFirstLineEndToSecond",
                  {ins(0xA7), ins(0x14), txt("Q")},
                  blank,
                  "Q" + std::string(15, ' '),
                  0x41,
                  0},
        DdramCase{"HomeKeepsTheTextAndUndoesTheShift",
                  {txt("HOME"), ins(0x18), ins(0x18), ins(0x02)},
                  "HOME" + std::string(12, ' '),
                  blank,
                  0x00,
                  0},
        DdramCase{"HomeWithItsDontCareBit",
                  {txt("AB"), ins(0x18), ins(0x03), txt("c")},
                  "cB" + std::string(14, ' '),
                  blank,
                  0x01,
                  0},
        // Clear blanks the memory and sets increment; the display shift
        // flag of the entry mode stays, so the text moves out on the left.
        DdramCase{"ClearSetsIncrementButKeepsDisplayShift",
                  {txt("junk"), ins(0x05), ins(0x01), txt("AB")},
                  blank,
                  blank,
                  0x02,
                  2}),
    ByName());

struct ControlCase : NamedCase {
    uint8_t code;
    bool display, cursor, blink;
};

class DisplayControl : public testing::TestWithParam<ControlCase> {};

TEST_P(DisplayControl, SetsAllThreeBits) {
    const ControlCase &c = GetParam();
    Hd44780 lcd;
    lcd.instruction(0x0F);  // all three on, so that each off is seen
    lcd.instruction(c.code);
    EXPECT_EQ(lcd.display_on(), c.display);
    EXPECT_EQ(lcd.cursor_on(), c.cursor);
    EXPECT_EQ(lcd.blink_on(), c.blink);
}

INSTANTIATE_TEST_SUITE_P(Instructions, DisplayControl,
                         testing::Values(ControlCase{"Cursor", 0x0E, true, true, false},
                                         ControlCase{"Blink", 0x0D, true, false, true},
                                         ControlCase{"OnAlone", 0x0C, true, false, false},
                                         ControlCase{"Off", 0x08, false, false, false},
                                         ControlCase{"AllThree", 0x0F, true, true, true}),
                         ByName());

TEST(Hd44780, InitialisationLeavesADisplayReadyForText) {
    Hd44780 lcd;
    lcd.instruction(0xC5);
    lcd.data('x');
    lcd.instruction(0x08);
    lcd.instruction(0x48);
    lcd.data(0x1F);
    lcd.initialise();
    EXPECT_EQ(line(lcd, 1), blank);
    EXPECT_TRUE(lcd.display_on());
    EXPECT_FALSE(lcd.cursor_on());
    EXPECT_TRUE(lcd.increment());
    EXPECT_FALSE(lcd.entry_shift());
    EXPECT_EQ(lcd.address_counter(), 0);
    EXPECT_FALSE(lcd.addressing_cgram());
    EXPECT_EQ(lcd.cgram_at(8), 0x1F);  // CGRAM is RAM; initialisation leaves it
}

TEST(Hd44780, CgramTakesPatternRowsAndTheNextDataByteChangesThePattern) {
    Hd44780 lcd;
    lcd.instruction(0x07);  // display shift on: CGRAM writes must not shift
    lcd.instruction(0x48);  // slot 1
    const uint8_t rows[8] = {0x1F, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x1F, 0xFF};
    for (uint8_t r : rows) lcd.data(r);
    EXPECT_TRUE(lcd.addressing_cgram());
    EXPECT_EQ(lcd.address_counter(), 0x10);
    EXPECT_EQ(lcd.pattern(1),
              (std::array<uint8_t, 8>{0x1F, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x1F, 0xFF}));
    EXPECT_EQ(lcd.display_shift(), 0);

    // With no set-DDRAM-address in between, a "character" is a pattern row
    // of the next slot, and the display is left as it was.
    lcd.data('Z');
    EXPECT_EQ(lcd.cgram_at(0x10), 'Z');
    EXPECT_EQ(line(lcd, 0), blank);
    EXPECT_EQ(lcd.display_shift(), 0);

    // The last slot runs on into the first.
    lcd.instruction(0x7F);
    lcd.data(0x01);
    lcd.data(0x02);
    EXPECT_EQ(lcd.cgram_at(0x3F), 0x01);
    EXPECT_EQ(lcd.cgram_at(0x00), 0x02);

    // Decrement writes CGRAM downwards.
    lcd.instruction(0x04);
    lcd.instruction(0x52);
    lcd.data(0x0A);
    lcd.data(0x0B);
    EXPECT_EQ(lcd.cgram_at(0x12), 0x0A);
    EXPECT_EQ(lcd.cgram_at(0x11), 0x0B);
    EXPECT_EQ(lcd.address_counter(), 0x10);
}

TEST(Hd44780, CustomCodesShowTheirSlotAndPatternsDrawTheLowFiveBits) {
    Hd44780 lcd;
    lcd.instruction(0x40);
    for (uint8_t r : {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F, 0xE0}) lcd.data(r);
    lcd.instruction(0x80);
    // Codes 8-15 are slots 0-7 again; past ASCII the ROM has its own.
    for (int c : {0, 1, 7, 8, 15, int('a'), 0xDF, 0x7F, 0x7E, 0x5C, 0xB1, 0xE4})
        lcd.data(static_cast<uint8_t>(c));
    EXPECT_EQ(emu::display_lines(lcd), "|⓪①⑦⓪⑦a°←→¥ｱμ    |\n|                |\n");
    EXPECT_EQ(emu::patterns(lcd, 1),
              "  slot 0\n  #####\n  #...#\n  #...#\n  #...#\n  #...#\n  #...#\n  #####\n  .....\n");
    lcd.instruction(0x08);
    EXPECT_EQ(emu::display_lines(lcd), "|" + blank + "|\n|" + blank + "|\n");
}

}  // namespace
