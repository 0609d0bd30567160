// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The display channel, text placement, shortcuts and custom characters.
#include "tests/support/bus_case.h"
#include "tests/support/log_lines.h"
#include "zentak/zentak.h"

namespace {

class DisplayCommand : public testing::TestWithParam<BusCase> {};

TEST_P(DisplayCommand, MakesExactlyTheseTransactions) { check_bus_case(GetParam()); }

#define OP(call)  \
    [] {          \
        call;     \
        return 0; \
    }

INSTANTIATE_TEST_SUITE_P(
    Channel, DisplayCommand,
    testing::Values(
        BusCase{"Reset350ms", OP(lcd_reset(kHandle)), {}, {"write 0x1e", "delay 350"}},
        BusCase{
            "Cmd", OP(lcd_cmd(kHandle, static_cast<uint8_t>(0x10F))), {}, {instruction_line(0x0f)}},
        BusCase{"Write", OP(lcd_write(kHandle, 0xDF)), {}, {data_line(0xdf)}},
        BusCase{"Mode", OP(lcd_mode(kHandle, 2)), {}, {"write 0x26 0x02"}},
        BusCase{"Contrast",
                OP(lcd_contrast(kHandle, static_cast<uint8_t>(0x180))),
                {},
                {"write 0x25 0x80"}},
        BusCase{"Backlight", OP(lcd_bl(kHandle, 255)), {}, {"write 0x24 0xff"}},
        BusCase{"Clear30ms", OP(lcd_clear(kHandle)), {}, {instruction_line(0x01), "delay 30"}},
        BusCase{"Home30ms", OP(lcd_home(kHandle)), {}, {instruction_line(0x02), "delay 30"}}),
    ByName());

INSTANTIATE_TEST_SUITE_P(
    Shortcuts, DisplayCommand,
    testing::Values(
        BusCase{"Cursor", OP(lcd_cursor(kHandle)), {}, {instruction_line(0x0e)}},
        BusCase{"NoCursor", OP(lcd_noCursor(kHandle)), {}, {instruction_line(0x0c)}},
        BusCase{"Blink", OP(lcd_blink(kHandle)), {}, {instruction_line(0x0d)}},
        BusCase{"NoBlink", OP(lcd_noBlink(kHandle)), {}, {instruction_line(0x0c)}},
        BusCase{"Display", OP(lcd_display(kHandle)), {}, {instruction_line(0x0c)}},
        BusCase{"NoDisplay", OP(lcd_noDisplay(kHandle)), {}, {instruction_line(0x08)}},
        BusCase{"ScrollLeft", OP(lcd_scrollDisplayLeft(kHandle)), {}, {instruction_line(0x18)}},
        BusCase{"ScrollRight", OP(lcd_scrollDisplayRight(kHandle)), {}, {instruction_line(0x1c)}},
        BusCase{"Autoscroll", OP(lcdautoscroll(kHandle)), {}, {instruction_line(0x07)}},
        BusCase{"NoAutoscroll", OP(lcd_noAutoscroll(kHandle)), {}, {instruction_line(0x06)}},
        BusCase{"LeftToRight", OP(lcd_leftToRight(kHandle)), {}, {instruction_line(0x06)}},
        BusCase{"RightToLeft", OP(lcd_rightToLeft(kHandle)), {}, {instruction_line(0x04)}}),
    ByName());

struct CursorCase {
    int column;
    int row;
    int instruction;
};

std::ostream &operator<<(std::ostream &os, const CursorCase &c) {
    return os << "column " << c.column << " row " << c.row;
}

class CursorPlacement : public testing::TestWithParam<CursorCase> {};

// lcd_setCursor takes the column first, lcd_string the row first; both must
// end on the same instruction for the same position.
TEST_P(CursorPlacement, MovesOutOfRangeToNearestEdge) {
    const CursorCase c = GetParam();
    rec::reset({});
    lcd_setCursor(kHandle, static_cast<int8_t>(c.column), static_cast<int8_t>(c.row));
    EXPECT_EQ(rec::log(), std::vector<std::string>{instruction_line(c.instruction)});
    rec::reset({});
    lcd_string(kHandle, c.row, c.column, "");
    EXPECT_EQ(rec::log(), (std::vector<std::string>{instruction_line(c.instruction), "delay 0"}));
}

INSTANTIATE_TEST_SUITE_P(Positions, CursorPlacement,
                         testing::Values(CursorCase{1, 1, 0x80}, CursorCase{16, 2, 0xCF},
                                         CursorCase{3, 2, 0xC2}, CursorCase{0, 0, 0x80},
                                         CursorCase{40, 9, 0xCF}, CursorCase{-128, -128, 0xCF},
                                         CursorCase{-127, -127, 0x80}, CursorCase{127, 127, 0xCF},
                                         CursorCase{17, 3, 0xCF}, CursorCase{-5, 1, 0x80},
                                         CursorCase{8, -1, 0x87}));

TEST(CursorPlacement, TextKeepsLow8BitsOfRowAndColumn) {
    const struct {
        int row, column, instruction;
    } cases[] = {{1, 257, 0x80}, {258, 1, 0xC0}, {1, 128, 0x8F}, {257, 300, 0x8F}};
    for (const auto &c : cases) {
        rec::reset({});
        lcd_string(kHandle, c.row, c.column, "");
        EXPECT_EQ(rec::log().front(), instruction_line(c.instruction)) << c.row << "," << c.column;
    }
}

TEST(TextPlacement, EveryByteThenOnePause) {
    rec::reset({});
    lcd_string(kHandle, 2, 1, "Hi");
    EXPECT_EQ(rec::log(), (std::vector<std::string>{instruction_line(0xC0), data_line('H'),
                                                    data_line('i'), "delay 10"}));
}

TEST(TextPlacement, LongTextSentWholeAndBytesUnchanged) {
    const char text[] = "0123456789abcdefgh\xDF\n";  // 20 bytes
    rec::reset({});
    lcd_string(kHandle, 1, 1, text);
    std::vector<std::string> expected{instruction_line(0x80)};
    for (int i = 0; i < 20; ++i) expected.push_back(data_line(static_cast<unsigned char>(text[i])));
    expected.push_back("delay 100");
    EXPECT_EQ(rec::log(), expected);
}

TEST(CustomCharacter, NineWritesEachFollowedBy30us) {
    const uint8_t pattern[8] = {0x1F, 0x11, 0x0A, 0x04, 0x00, 0xFF, 0x80, 0x15};
    const struct {
        int slot, instruction;
    } cases[] = {{0, 0x40}, {1, 0x48}, {7, 0x78}, {9, 0x48}, {255, 0x78}};
    for (const auto &c : cases) {
        rec::reset({});
        lcd_createChar(kHandle, static_cast<uint8_t>(c.slot), pattern);
        std::vector<std::string> expected{instruction_line(c.instruction), "delayus 30"};
        for (uint8_t row : pattern) {
            expected.push_back(data_line(row));
            expected.push_back("delayus 30");
        }
        EXPECT_EQ(rec::log(), expected) << "slot " << c.slot;
    }
}

TEST(DisplayFailure, RemainingTransactionsAndPauseStillFollow) {
    rec::Script script;
    script.fail_at = {1};
    rec::reset(script);
    lcd_string(kHandle, 1, 1, "abc");
    EXPECT_EQ(rec::log(),
              (std::vector<std::string>{instruction_line(0x80), data_line('a') + " fail",
                                        data_line('b'), data_line('c'), "delay 15"}));
}

}  // namespace
