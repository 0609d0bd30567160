// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The display channel, text placement, shortcuts and custom characters.
#include "tests/support/bus_case.h"
#include "tests/support/log_lines.h"
#include "zentak/zentak.h"

namespace {

class DisplayCommand : public testing::TestWithParam<BusCase> {};

TEST_P(DisplayCommand, MakesExactlyTheseTransactions) { check_bus_case(GetParam()); }

// The casts drop the high bits before the call, so 0x10F arrives as 0x0f and 0x180 as 0x80. Each
// pause is expected after its write, because the log is kept in order.
INSTANTIATE_TEST_SUITE_P(
    Channel, DisplayCommand,
    testing::Values(
        BusCase{"Reset350ms", CALL(lcd_reset(kHandle)), {}, {"write 0x1e", "delay 350"}},
        BusCase{"Cmd",
                CALL(lcd_cmd(kHandle, static_cast<uint8_t>(0x10F))),
                {},
                {instruction_line(0x0f)}},
        BusCase{"Write", CALL(lcd_write(kHandle, 0xDF)), {}, {data_line(0xdf)}},
        BusCase{"Mode", CALL(lcd_mode(kHandle, 2)), {}, {"write 0x26 0x02"}},
        BusCase{"Contrast",
                CALL(lcd_contrast(kHandle, static_cast<uint8_t>(0x180))),
                {},
                {"write 0x25 0x80"}},
        BusCase{"Backlight", CALL(lcd_bl(kHandle, 255)), {}, {"write 0x24 0xff"}},
        BusCase{"Clear30ms", CALL(lcd_clear(kHandle)), {}, {instruction_line(0x01), "delay 30"}},
        BusCase{"Home30ms", CALL(lcd_home(kHandle)), {}, {instruction_line(0x02), "delay 30"}}),
    ByName());

// Display on with cursor and blinking off is 0x0c, so three of these cases expect the same line;
// 0x06 likewise serves both NoAutoscroll and LeftToRight.
INSTANTIATE_TEST_SUITE_P(
    Shortcuts, DisplayCommand,
    testing::Values(
        BusCase{"Cursor", CALL(lcd_cursor(kHandle)), {}, {instruction_line(0x0e)}},
        BusCase{"NoCursor", CALL(lcd_noCursor(kHandle)), {}, {instruction_line(0x0c)}},
        BusCase{"Blink", CALL(lcd_blink(kHandle)), {}, {instruction_line(0x0d)}},
        BusCase{"NoBlink", CALL(lcd_noBlink(kHandle)), {}, {instruction_line(0x0c)}},
        BusCase{"Display", CALL(lcd_display(kHandle)), {}, {instruction_line(0x0c)}},
        BusCase{"NoDisplay", CALL(lcd_noDisplay(kHandle)), {}, {instruction_line(0x08)}},
        BusCase{"ScrollLeft", CALL(lcd_scrollDisplayLeft(kHandle)), {}, {instruction_line(0x18)}},
        BusCase{"ScrollRight", CALL(lcd_scrollDisplayRight(kHandle)), {}, {instruction_line(0x1c)}},
        BusCase{"Autoscroll", CALL(lcdautoscroll(kHandle)), {}, {instruction_line(0x07)}},
        BusCase{"NoAutoscroll", CALL(lcd_noAutoscroll(kHandle)), {}, {instruction_line(0x06)}},
        BusCase{"LeftToRight", CALL(lcd_leftToRight(kHandle)), {}, {instruction_line(0x06)}},
        BusCase{"RightToLeft", CALL(lcd_rightToLeft(kHandle)), {}, {instruction_line(0x04)}}),
    ByName());

// Column before row, as in lcd_setCursor; WidePositionCase below has them the other way round.
struct CursorCase : NamedCase {
    int column;
    int row;
    int instruction;
};

class CursorPlacement : public testing::TestWithParam<CursorCase> {};

// lcd_setCursor takes the column first, lcd_string the row first; both must
// end on the same instruction for the same position.
TEST_P(CursorPlacement, MovesOutOfRangeToNearestEdge) {
    const CursorCase c = GetParam();
    rec::reset({});
    lcd_setCursor(kHandle, static_cast<int8_t>(c.column), static_cast<int8_t>(c.row));
    EXPECT_EQ(rec::log(), std::vector<std::string>{instruction_line(c.instruction)});
    rec::reset({});
    // The empty text leaves just the cursor instruction and a pause of 5 ms times zero bytes.
    lcd_string(kHandle, c.row, c.column, "");
    EXPECT_EQ(rec::log(), (std::vector<std::string>{instruction_line(c.instruction), "delay 0"}));
}

// The instruction is 0x80, plus 0x40 for row 2, plus the column less one: column 16, row 2 gives
// 0x80 + 0x40 + 15 = 0xCF. Positions outside go to the nearest edge, except -128. One less than it
// does not fit in 8 bits and wraps to 127, so it lands on the last column and row, while -127
// still counts as negative and goes to the first.
INSTANTIATE_TEST_SUITE_P(Positions, CursorPlacement,
                         testing::Values(CursorCase{"TopLeft", 1, 1, 0x80},
                                         CursorCase{"BottomRight", 16, 2, 0xCF},
                                         CursorCase{"Column3Row2", 3, 2, 0xC2},
                                         CursorCase{"ZeroIsFirst", 0, 0, 0x80},
                                         CursorCase{"BeyondBoth", 40, 9, 0xCF},
                                         CursorCase{"MostNegativeWrapsToLast", -128, -128, 0xCF},
                                         CursorCase{"NegativeIsFirst", -127, -127, 0x80},
                                         CursorCase{"LargestIsLast", 127, 127, 0xCF},
                                         CursorCase{"JustPastBoth", 17, 3, 0xCF},
                                         CursorCase{"NegativeColumn", -5, 1, 0x80},
                                         CursorCase{"NegativeRow", 8, -1, 0x87}),
                         ByName());

// These values do not fit in 8 bits, so they can be given only to lcd_string, which takes int;
// lcd_setCursor is called with int8_t.
struct WidePositionCase : NamedCase {
    int row, column, instruction;
};

class TextPosition : public testing::TestWithParam<WidePositionCase> {};

TEST_P(TextPosition, KeepsLow8BitsOfRowAndColumn) {
    const WidePositionCase &c = GetParam();
    rec::reset({});
    lcd_string(kHandle, c.row, c.column, "");
    // Only the cursor instruction matters here; the pause after it is checked with the cursor
    // cases.
    EXPECT_EQ(rec::log().front(), instruction_line(c.instruction));
}

// 257 is 0x101 and keeps 1; 258 keeps 2. 128 becomes -128, which goes to the last column, 0x8F.
// 300 keeps 300 - 256 = 44, beyond column 16, and so ends there too.
INSTANTIATE_TEST_SUITE_P(Positions, TextPosition,
                         testing::Values(WidePositionCase{"Column257IsColumn1", 1, 257, 0x80},
                                         WidePositionCase{"Row258IsRow2", 258, 1, 0xC0},
                                         WidePositionCase{"Column128IsMinus128", 1, 128, 0x8F},
                                         WidePositionCase{"BothWrap", 257, 300, 0x8F}),
                         ByName());

// Row 2, column 1 is 0x80 + 0x40, and two bytes make one pause of 10 ms, not one after each byte.
TEST(TextPlacement, EveryByteThenOnePause) {
    rec::reset({});
    lcd_string(kHandle, 2, 1, "Hi");
    EXPECT_EQ(rec::log(), (std::vector<std::string>{instruction_line(0xC0), data_line('H'),
                                                    data_line('i'), "delay 10"}));
}

TEST(TextPlacement, LongTextSentWholeAndBytesUnchanged) {
    // Longer than the 16 columns, with a byte above 0x7F and a line break: lcd_string neither
    // cuts, converts nor breaks lines, so the \n goes out as data.
    const char text[] = "0123456789abcdefgh\xDF\n";  // 20 bytes
    rec::reset({});
    lcd_string(kHandle, 1, 1, text);
    std::vector<std::string> expected{instruction_line(0x80)};
    // The cast keeps 0xDF from turning negative where char is signed.
    for (int i = 0; i < 20; ++i) expected.push_back(data_line(static_cast<unsigned char>(text[i])));
    // 20 bytes at 5 ms each.
    expected.push_back("delay 100");
    EXPECT_EQ(rec::log(), expected);
}

struct SlotCase : NamedCase {
    int slot, instruction;
};

class CustomCharacter : public testing::TestWithParam<SlotCase> {};

// The nine writes are the instruction that selects the slot and one for each of the eight rows.
TEST_P(CustomCharacter, NineWritesEachFollowedBy30us) {
    // 0xFF and 0x80 have bits above the five a character cell shows, and they are sent as they
    // are.
    const uint8_t pattern[8] = {0x1F, 0x11, 0x0A, 0x04, 0x00, 0xFF, 0x80, 0x15};
    rec::reset({});
    lcd_createChar(kHandle, static_cast<uint8_t>(GetParam().slot), pattern);
    std::vector<std::string> expected{instruction_line(GetParam().instruction), "delayus 30"};
    for (uint8_t row : pattern) {
        expected.push_back(data_line(row));
        expected.push_back("delayus 30");
    }
    EXPECT_EQ(rec::log(), expected);
}

// The instruction is 0x40 + (slot & 7) * 8. Slot 7 gives 0x78; 9 keeps 1 and gives 0x48; 255 keeps
// 7 and gives 0x78 again.
INSTANTIATE_TEST_SUITE_P(Slots, CustomCharacter,
                         testing::Values(SlotCase{"First", 0, 0x40}, SlotCase{"Second", 1, 0x48},
                                         SlotCase{"Last", 7, 0x78}, SlotCase{"NineIsOne", 9, 0x48},
                                         SlotCase{"HighBitsDropped", 255, 0x78}),
                         ByName());

TEST(DisplayFailure, RemainingTransactionsAndPauseStillFollow) {
    rec::Script script;
    // Transaction 0 is the cursor instruction, so 1 is the 'a'. The pause still counts all three
    // bytes, 15 ms.
    script.fail_at = {1};
    rec::reset(script);
    lcd_string(kHandle, 1, 1, "abc");
    EXPECT_EQ(rec::log(),
              (std::vector<std::string>{instruction_line(0x80), data_line('a') + " fail",
                                        data_line('b'), data_line('c'), "delay 15"}));
}

}  // namespace
