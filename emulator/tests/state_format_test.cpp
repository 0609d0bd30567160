// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The state file's format: everything a module keeps comes back as it was,
// and a file that was not written so is refused with the line named.
#include <gtest/gtest.h>

#include <string>

#include "emulator/state_format.h"
#include "tests/support/cases.h"

namespace {

using emu::Module;

// A module with something in every part of its state.
Module busy_module() {
    Module m;
    m.press(5);
    m.press(200);
    // The bytes go out one by one as a command, a setting's number and its value, so setting 18
    // becomes 3, which the round trip test reads back.
    for (uint8_t b : {0x91, 18, 3}) m.send_byte(b, 0);
    m.write_byte_data(36, 77, 0);
    m.write_byte_data(37, 55, 0);
    m.write_byte_data(38, 2, 0);
    m.write_byte_data(4, 9, 0);
    // On the display, 0x40 sets a pattern address and each slot takes eight rows, so 0x48 is slot
    // 1, row 0. The 0x15 written next lands there.
    m.write_byte_data(31, 0x48, 0);  // slot 1
    m.write_byte_data(32, 0x15, emu::ms(1));
    // 0x80 sets a text address and the second line starts at 0x40: 0xC3 is 0x80 + 0x43, the fourth
    // cell of row 2, read back as ddram_at(1, 3).
    m.write_byte_data(31, 0xC3, emu::ms(2));
    m.write_byte_data(32, 'k', emu::ms(3));
    // Must come after the writes above. With entry shift already on, writing 'k' would move the
    // display too, and the single shift left below would no longer leave a shift of 1.
    m.write_byte_data(31, 0x05, emu::ms(10));  // entry decrement with shift
    m.write_byte_data(31, 0x18, emu::ms(11));  // display shift left
    m.write_byte_data(31, 0x0F, emu::ms(12));  // cursor and blink on
    return m;
}

// Equal texts before and after prove that parsing loses nothing that was written, but a part left
// out of the text altogether would go unnoticed. So the restored module is also asked for each
// value directly.
TEST(StateFormat, EveryPartComesBackAsItWas) {
    const Module m = busy_module();
    const std::string text = emu::format_state(m.state());
    std::string error;
    const auto state = emu::parse_state(text, error);
    ASSERT_TRUE(state) << error;
    Module copy;
    copy.restore(*state);
    EXPECT_EQ(emu::format_state(copy.state()), text);
    EXPECT_EQ(copy.keys(), m.keys());
    EXPECT_EQ(copy.setting(18), 3);
    EXPECT_EQ(copy.backlight(), 77);
    EXPECT_EQ(copy.contrast(), 55);
    EXPECT_EQ(copy.mode(), 2);
    EXPECT_EQ(copy.keypad_value(), 9);
    const emu::Hd44780 &d = copy.display();
    EXPECT_EQ(d.ddram_at(1, 3), 'k');
    EXPECT_EQ(d.pattern(1)[0], 0x15);
    EXPECT_EQ(d.display_shift(), 1);
    EXPECT_FALSE(d.increment());
    EXPECT_TRUE(d.entry_shift());
    EXPECT_TRUE(d.cursor_on());
    EXPECT_TRUE(d.blink_on());
    EXPECT_EQ(d.address_counter(), m.display().address_counter());
}

// A good file with one line replaced (or, with an empty replacement, removed).
std::string with_line(const std::string &key, const std::string &replacement) {
    // The key must name a line after the heading, since the search needs a newline before it. If
    // it is not found, npos + 1 wraps to 0 and the heading is replaced instead. The cut takes the
    // line's own newline along, so a replacement has to end in one, and an empty one leaves no
    // blank line.
    const std::string text = emu::format_state(busy_module().state());
    const size_t start = text.find("\n" + key + " ") + 1;
    const size_t end = text.find('\n', start) + 1;
    return text.substr(0, start) + replacement + text.substr(end);
}

// The reason is only a part of the expected message, enough to show that the text was refused for
// the intended fault and not for another.
struct NotOurs : NamedCase {
    std::string text;
    std::string reason;
};

class StateFormatRefuses : public testing::TestWithParam<NotOurs> {};

TEST_P(StateFormatRefuses, WhatItDidNotWrite) {
    std::string error;
    EXPECT_FALSE(emu::parse_state(GetParam().text, error));
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

// Each text is wrong in one way only. The 128 g's have the right length for 64 pattern bytes at
// two digits each, so only the digits are at fault. The first number of "keys" counts the codes
// after it: "3 5 200" has one too few, "1 5 200" one too many. A shift of 40 is just past the last
// position of a 40-character line, and 128 just past a seven-bit address.
INSTANTIATE_TEST_SUITE_P(
    Files, StateFormatRefuses,
    testing::Values(
        NotOurs{"Empty", "", "does not begin with"},
        NotOurs{"AnotherProgramsFile", "[Desktop Entry]\n", "does not begin with"},
        NotOurs{"ALaterFormat", "zentak-emulated-module 2\n", "does not begin with"},
        NotOurs{"DdramLineCutShort", with_line("ddram0", "ddram0 2020\n"), "line 2 (\"ddram0\")"},
        NotOurs{"NotHex", with_line("cgram", "cgram " + std::string(128, 'g') + "\n"), "\"cgram\""},
        NotOurs{"SettingsMissing", with_line("settings", ""), "no \"settings\" line"},
        NotOurs{"GivenTwice", with_line("values", "values 1 2 3 4\nvalues 1 2 3 4\n"),
                "second time"},
        NotOurs{"FlagThatIsNoFlag", with_line("lcd", "lcd 0 2 1 0 1 0 0 0 56\n"), "\"lcd\""},
        NotOurs{"ShiftPastTheLine", with_line("lcd", "lcd 0 0 1 0 1 0 0 40 56\n"), "\"lcd\""},
        NotOurs{"DdramAddressPastSevenBits", with_line("lcd", "lcd 128 0 1 0 1 0 0 0 56\n"),
                "\"lcd\""},
        NotOurs{"FewerKeysThanCounted", with_line("keys", "keys 3 5 200\n"), "\"keys\""},
        NotOurs{"MoreKeysThanCounted", with_line("keys", "keys 1 5 200\n"), "\"keys\""},
        NotOurs{"KeyCodePastAByte", with_line("keys", "keys 1 256\n"), "\"keys\""},
        NotOurs{"ValuePastAByte", with_line("values", "values 1 2 3 999\n"), "\"values\""},
        NotOurs{"AValueShort", with_line("values", "values 1 2 3\n"), "\"values\""}),
    ByName());

TEST(StateFormat, LinesOfALaterVersionAreLeftAlone) {
    std::string error;
    const auto state =
        emu::parse_state(with_line("values", "values 1 2 3 4\nbrightness 7 fast\n"), error);
    ASSERT_TRUE(state) << error;
    // The second number of the replaced line; the busy module's own contrast is 55, so this shows
    // the line beside the unknown one was read.
    EXPECT_EQ(state->contrast, 2);
}

// A file of several modules: each one's state under its bus and address,
// in the order given, and back as it was.
TEST(StateFormat, SeveralModulesEachUnderItsBusAndAddress) {
    const Module busy = busy_module(), fresh;
    // Two modules share a bus and two share the same state, so neither the bus alone nor the
    // contents can tell them apart.
    const std::string text = emu::format_states(
        {{1, 0x3c, busy.state()}, {1, 0x3d, fresh.state()}, {3, 0x27, busy.state()}});
    // Each section repeats the heading of a single module's file, so what follows a "module" line
    // is what format_state gives.
    EXPECT_EQ(text.rfind("zentak-emulated-modules 1\nmodule 1 0x3c\nzentak-emulated-module 1\n", 0),
              0u)
        << text;
    EXPECT_NE(text.find("\nmodule 3 0x27\nzentak-emulated-module 1\n"), std::string::npos);
    EXPECT_TRUE(emu::holds_several(text));
    EXPECT_FALSE(emu::holds_several(emu::format_state(busy.state())));
    std::string error;
    const auto states = emu::parse_states(text, error);
    ASSERT_TRUE(states) << error;
    // Has to stop the test on a wrong count, because the checks below index the list.
    ASSERT_EQ(states->size(), 3u);
    EXPECT_EQ((*states)[1].bus, 1);
    EXPECT_EQ((*states)[1].address, 0x3d);
    EXPECT_EQ((*states)[2].bus, 3);
    EXPECT_EQ((*states)[2].address, 0x27);
    EXPECT_EQ(emu::format_state((*states)[0].state), emu::format_state(busy.state()));
    EXPECT_EQ(emu::format_state((*states)[1].state), emu::format_state(fresh.state()));
    EXPECT_EQ(emu::format_states(*states), text);
}

// Here the reason is the whole message, compared for equality, so line numbers and wording count
// too.
struct SeveralRefusedCase : NamedCase {
    std::string text;
    std::string reason;
};

class SeveralStatesRefused : public testing::TestWithParam<SeveralRefusedCase> {};

TEST_P(SeveralStatesRefused, NamesTheLine) {
    std::string error;
    EXPECT_FALSE(emu::parse_states(GetParam().text, error));
    EXPECT_EQ(error, GetParam().reason);
}

const std::string one = emu::format_state(Module().state());

// 60 is 0x3c in decimal: a repeated address is recognised by its value, while the message quotes
// it as written. 0x78 is one past the highest address accepted. In the last case nothing follows
// the second "module" line, so the error for an empty single-module text comes back with that
// line's number in front.
INSTANTIATE_TEST_SUITE_P(
    Files, SeveralStatesRefused,
    testing::Values(
        SeveralRefusedCase{"AnotherHeading", "zentak-emulated-module 1\n",
                           "it does not begin with \"zentak-emulated-modules 1\""},
        SeveralRefusedCase{"LinesBeforeAnyModule", "zentak-emulated-modules 1\n" + one,
                           "line 2 comes before any \"module\" line"},
        SeveralRefusedCase{
            "AModuleTwice",
            "zentak-emulated-modules 1\nmodule 1 0x3c\n" + one + "module 1 60\n" + one,
            "line 11 gives module 1 60 a second time"},
        SeveralRefusedCase{"NoAddress", "zentak-emulated-modules 1\nmodule 1\n" + one,
                           "line 2 is not \"module BUS ADDRESS\""},
        SeveralRefusedCase{"AddressOutOfRange", "zentak-emulated-modules 1\nmodule 1 0x78\n" + one,
                           "line 2 is not \"module BUS ADDRESS\""},
        SeveralRefusedCase{"AModuleWithoutItsLines",
                           "zentak-emulated-modules 1\nmodule 1 0x3c\n" + one + "module 1 0x3d\n",
                           "the module of line 11: it does not begin with \"zentak-emulated-module "
                           "1\""}),
    ByName());

}  // namespace
