// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Text laid out on the display's rows: what each row gets, what is cut, and
// the custom characters named in a text.
#include "zentak/display_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/cases.h"

namespace {

using zentak::rom::Area;
using zentak::rom::Layout;

// Its first 16 characters end exactly with a word, "This text is far", so cutting and wrapping
// give the same first row.
const std::string too_long = "This text is far too long for one row of sixteen";  // 48

// What one text should become in one area. The cut counts the cells that found no place, and the
// lines count those of the text itself: a text wrapped onto two rows is still one line.
struct LayoutCase : NamedCase {
    std::string text;
    Area area;
    bool codes;  // lay_out_codes: the text is display codes already
    std::vector<std::string> rows;
    size_t cut;
    size_t lines;
};

class Layouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(Layouts, GiveEachRowWhatFitsAndCountTheRest) {
    const LayoutCase &c = GetParam();
    // Both functions give the same kind of layout. lay_out() takes text and turns it into display
    // codes, while lay_out_codes() takes codes as they come.
    const Layout l =
        c.codes ? zentak::rom::lay_out_codes(c.text, c.area) : zentak::rom::lay_out(c.text, c.area);
    EXPECT_EQ(l.rows, c.rows);
    EXPECT_EQ(l.cut, c.cut);
    EXPECT_EQ(l.lines, c.lines);
}

// A start position on a display of 2 rows and 16 columns. The last value makes \n start a new row;
// the case CodesWithoutLineBreaks sets it to false, and the \n stays in the row as a code.
Area at(int row, int column, bool wrap = false) { return {row, column, 2, 16, wrap, true}; }

// From column 10 there is room for 16 - 10 + 1 = 7 cells, so ten letters lose 3. Without wrapping
// the rest of a line is cut even if a row below is free. With wrapping, the space at a break is
// dropped and not counted: of the 48 characters of too_long, 16 + 1 + 16 + 1 are used up and "row
// of sixteen" leaves 14. A final \n adds no line, and an empty text still gives one empty row.
INSTANTIATE_TEST_SUITE_P(
    Text, Layouts,
    testing::Values(
        LayoutCase{"FitsAsItIs", "Hello", at(1, 1), false, {"Hello"}, 0, 1},
        LayoutCase{
            "FillsTheRowExactly", "0123456789abcdef", at(1, 1), false, {"0123456789abcdef"}, 0, 1},
        LayoutCase{"PastTheRowIsCut", too_long, at(1, 1), false, {"This text is far"}, 32, 1},
        LayoutCase{"FromAColumnTheRoomIsLess", "abcdefghij", at(1, 10), false, {"abcdefg"}, 3, 1},
        // Not onto row 1, as the controller would carry it.
        LayoutCase{"SecondRowDoesNotRunOntoTheFirst",
                   std::string(52, 'x'),
                   at(2, 1),
                   false,
                   {std::string(16, 'x')},
                   36,
                   1},
        LayoutCase{"AHugeTextSendsOneRow",
                   std::string(20000, 'y'),
                   at(1, 1),
                   false,
                   {std::string(16, 'y')},
                   19984,
                   1},
        LayoutCase{"LineBreakStartsRowTwo", "a\nb", at(1, 5), false, {"a", "b"}, 0, 2},
        LayoutCase{"FinalLineBreakEndsTheLine", "a\n", at(1, 1), false, {"a"}, 0, 1},
        LayoutCase{"EmptyText", "", at(1, 1), false, {""}, 0, 1},
        LayoutCase{"LinesPastTheLastRowAreCut", "a\nbcd", at(2, 1), false, {"a"}, 3, 2},
        LayoutCase{"WrapBreaksAtTheLastSpaceThatFits",
                   too_long,
                   at(1, 1, true),
                   false,
                   {"This text is far", "too long for one"},
                   14,
                   1},
        LayoutCase{"WrapBreaksAWordLongerThanTheRow",
                   "abcdefghijklmnopqrst",
                   at(1, 1, true),
                   false,
                   {"abcdefghijklmnop", "qrst"},
                   0,
                   1},
        LayoutCase{
            "WrapFromAColumn", "one two three", at(1, 8, true), false, {"one two", "three"}, 0, 1},
        LayoutCase{"WrapOnTheLastRowCuts",
                   "one two three four five six",
                   at(2, 1, true),
                   false,
                   {"one two three"},
                   13,
                   1},
        LayoutCase{"CodesBreakLinesToo", "\x01\x02\nab", at(1, 1), true, {"\x01\x02", "ab"}, 0, 2},
        LayoutCase{
            "CodesWithoutLineBreaks", "a\nb", {1, 1, 2, 40, false, false}, true, {"a\nb"}, 0, 1},
        LayoutCase{"ARowOfFortyCells",
                   std::string(45, 'z'),
                   {1, 1, 2, 40, false, true},
                   false,
                   {std::string(40, 'z')},
                   5,
                   1}),
    ByName());

struct NamedCharacterCase : NamedCase {
    std::string text;
    std::string bytes;
    // The characters the display cannot show; for each of them a '?' stands in the bytes.
    std::vector<char32_t> missing;
};

class NamedCharacters : public testing::TestWithParam<NamedCharacterCase> {};

TEST_P(NamedCharacters, AreTheirSlotsAmongTheText) {
    const NamedCharacterCase &c = GetParam();
    const zentak::rom::Text t = zentak::rom::from_text(c.text);
    EXPECT_EQ(t.bytes, c.bytes);
    EXPECT_EQ(t.missing, c.missing);
}

// A backslash and a digit from 0 to 7 name a slot. Slot 0 is written as code 8, which the
// controller shows as the same character, because a zero byte would end a C string. With \8 only
// the backslash is missing and the 8 stays text. The literal "20\xDF" is split before the C, which
// would otherwise be read as part of the hex number.
INSTANTIATE_TEST_SUITE_P(
    Text, NamedCharacters,
    testing::Values(NamedCharacterCase{"SlotOne", "Up \\1", "Up \x01", {}},
                    NamedCharacterCase{"SlotZeroIsCodeEight", "\\0!", "\x08!", {}},
                    NamedCharacterCase{"AmongUtf8",
                                       "20°C \\7",
                                       "20\xDF"
                                       "C \x07",
                                       {}},
                    NamedCharacterCase{"TwoInARow", "\\1\\2", "\x01\x02", {}},
                    NamedCharacterCase{"NoSlotEight", "\\8", "?8", {U'\\'}},
                    NamedCharacterCase{"BackslashAtTheEnd", "a\\", "a?", {U'\\'}},
                    NamedCharacterCase{"ControlCharacterIsNoSlot", "\x01", "?", {U'\x01'}}),
    ByName());

TEST(DisplayText, NamedCharactersCountOneCellEach) {
    // Eighteen bytes of text but seventeen cells, since \1 takes one. The slot and fifteen letters
    // fill the row, and one letter is cut.
    const Layout l = zentak::rom::lay_out("\\1" + std::string(16, 'a'), at(1, 1));
    EXPECT_EQ(l.rows, std::vector<std::string>{"\x01" + std::string(15, 'a')});
    EXPECT_EQ(l.cut, 1u);
}

}  // namespace
