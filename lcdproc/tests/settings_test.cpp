// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The [zentak] section of LCDd.conf: what each value gives, the defaults, and
// the message for a value the driver refuses.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "lcdproc/settings.h"
#include "tests/support/cases.h"

namespace zentak_lcdd {
namespace {

using Section = std::map<std::string, std::string>;

// What one read leaves behind: the verdict, the settings and the message together, so a test can
// check all three from a single call.
struct Outcome {
    bool ok = false;
    Settings settings;
    std::string error;
};

// Runs read_settings on a map in place of a parsed LCDd.conf. The lookup has to tell a missing key
// from an empty one: nullptr for a missing key keeps the default, while "" is a value in its own
// right, as with KeyMap_6 below.
Outcome read(const Section &section) {
    Outcome out;
    out.ok = read_settings(
        [&](const std::string &key) -> const char * {
            const auto it = section.find(key);
            // The pointer belongs to the string in the map, which the caller keeps alive and
            // unchanged until read_settings has returned.
            return it == section.end() ? nullptr : it->second.c_str();
        },
        out.settings, out.error);
    return out;
}

// With no key present, each lookup gives nullptr, so what remains is the defaults alone.
TEST(Settings, AnEmptySectionGivesTheDefaults) {
    const Outcome out = read({});
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.settings.address, 0x3c);
    EXPECT_EQ(out.settings.bus, "");
    EXPECT_EQ(out.settings.brightness, 1000);
    // Contrast has no default value, only the state "not given", which is different from a given
    // 0.
    EXPECT_FALSE(out.settings.contrast.has_value());
    EXPECT_TRUE(out.settings.read_keys);
    EXPECT_EQ(out.settings.rom, zentak::rom::Rom::a00);
    const std::map<int, std::string> keys{{1, "Up"},    {2, "Down"},  {3, "Left"},
                                          {4, "Right"}, {5, "Enter"}, {6, "Escape"}};
    // Goes through all 256 codes, not just the six named ones, so that a default name on any other
    // code fails too. The code is in the message because the loop would otherwise hide which one
    // it was.
    for (int code = 0; code < 256; ++code) {
        const auto it = keys.find(code);
        EXPECT_EQ(out.settings.keys[code], it == keys.end() ? "" : it->second) << "code " << code;
    }
}

// Each key is given a value other than its default. The key map is changed in three ways: a code
// added (7), one renamed (1) and one emptied (6).
TEST(Settings, GivenValuesReplaceTheDefaults) {
    const Outcome out = read({{"Address", "0x3d"},
                              {"Bus", "/dev/i2c-3"},
                              {"Backlight", "250"},
                              {"Contrast", "0"},
                              {"Keys", "none"},
                              {"Rom", "a02"},
                              {"KeyMap_7", "Menu"},
                              {"KeyMap_1", "Down"},
                              {"KeyMap_6", ""}});
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.settings.address, 0x3d);
    EXPECT_EQ(out.settings.bus, "/dev/i2c-3");
    EXPECT_EQ(out.settings.brightness, 250);
    // Comparing the optional with 0 fails if it is empty, so this also proves that "0" counts as
    // given.
    EXPECT_EQ(out.settings.contrast, 0);
    EXPECT_FALSE(out.settings.read_keys);
    EXPECT_EQ(out.settings.rom, zentak::rom::Rom::a02);
    EXPECT_EQ(out.settings.keys[7], "Menu");
    // Two codes may share a name: code 1 becomes "Down" while code 2 keeps its default "Down",
    // checked below.
    EXPECT_EQ(out.settings.keys[1], "Down");
    EXPECT_EQ(out.settings.keys[6], "");  // unmapped
    EXPECT_EQ(out.settings.keys[2], "Down");
}

// Endings shared by the address cases. This one follows the bare value; the next begins with a
// closing quote, because a value that is no number is quoted in its message.
const std::string out_of_range = ": the chip address is out of range (0x03-0x77)";
const std::string not_an_address =
    "\": the chip address is not a number; give 0x03 to 0x77 (decimal, 0x hex or 0 octal)";

// One refused entry: the key and value of a section holding nothing else, and the complete message
// expected for it.
struct BadValueCase : NamedCase {
    std::string key, value, error;
};

class BadValue : public testing::TestWithParam<BadValueCase> {};

// The message is compared whole, not searched for a part, so a change of wording in the driver has
// to be made here as well.
TEST_P(BadValue, IsRefusedWithWhatItMayBe) {
    const BadValueCase &c = GetParam();
    const Outcome out = read({{c.key, c.value}});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error, c.error);
}

// The range cases sit one step outside the limits: 0x02 under 0x03, decimal 120 (0x78) over 0x77,
// 1001 over 1000, code 256 over 255, and 33 characters where 32 are allowed. The others have the
// wrong form, such as hex without its prefix, a percent sign, a capital letter or a leading zero.
INSTANTIATE_TEST_SUITE_P(
    Settings, BadValue,
    testing::Values(
        BadValueCase{"AddressBelowTheRange", "Address", "0x02", "Address 0x02" + out_of_range},
        BadValueCase{"AddressAboveTheRange", "Address", "120", "Address 120" + out_of_range},
        BadValueCase{"AddressHexWithoutPrefix", "Address", "3c", "Address \"3c" + not_an_address},
        BadValueCase{"AddressEmpty", "Address", "", "Address \"" + not_an_address},
        BadValueCase{"BacklightAboveTheRange", "Backlight", "1001",
                     "Backlight 1001 is out of range; it takes 0 to 1000"},
        BadValueCase{"BacklightNegative", "Backlight", "-1",
                     "Backlight -1 is out of range; it takes 0 to 1000"},
        BadValueCase{
            "BacklightAWord", "Backlight", "on",
            "Backlight \"on\" is not a number; give it in decimal, as 0x hex or as 0 octal"},
        BadValueCase{
            "ContrastInPercent", "Contrast", "50%",
            "Contrast \"50%\" is not a number; give it in decimal, as 0x hex or as 0 octal"},
        BadValueCase{"RomUnknown", "Rom", "a01",
                     "Rom 'a01' is neither a00 (the Japanese character ROM, most displays') nor "
                     "a02 (the European one)"},
        BadValueCase{"KeysFromAnotherSource", "Keys", "evdev",
                     "Keys 'evdev' is neither module (the driver reads the module's keys) nor "
                     "none"},
        BadValueCase{"KeysCapitalised", "Keys", "Module",
                     "Keys 'Module' is neither module (the driver reads the module's keys) nor "
                     "none"},
        BadValueCase{"KeyNameOfTwoWords", "KeyMap_5", "Two words",
                     "KeyMap_5 'Two words' is not a key name (up to 32 printable characters, no "
                     "spaces or quotes)"},
        BadValueCase{"KeyMapOfCodeZero", "KeyMap_0", "Up",
                     "KeyMap_0 names no key code: 0 is the empty buffer; KeyMap_CODE takes a code "
                     "from 1 to 255 in decimal without leading zeros"},
        BadValueCase{"KeyMapPastTheCodes", "KeyMap_256", "Up",
                     "KeyMap_256 names no key code: the module's codes end at 255; KeyMap_CODE "
                     "takes a code from 1 to 255 in decimal without leading zeros"},
        BadValueCase{"KeyMapWithALeadingZero", "KeyMap_05", "Up",
                     "KeyMap_05 names no key code: a leading zero; KeyMap_CODE takes a code from "
                     "1 to 255 in decimal without leading zeros"},
        BadValueCase{"KeyNameTooLong", "KeyMap_255", std::string(33, 'k'),
                     "KeyMap_255 '" + std::string(33, 'k') +
                         "' is not a key name (up to 32 printable characters, no spaces or "
                         "quotes)"}),
    ByName());

// A key with a value that lies exactly on a limit and must still pass.
struct EdgeCase : NamedCase {
    std::string key, value;
};

class EdgeOfTheRange : public testing::TestWithParam<EdgeCase> {};

// Only acceptance is checked here, not the value stored. Together with the refused neighbours
// above, this pins each limit to one exact number.
TEST_P(EdgeOfTheRange, IsAccepted) {
    const Outcome out = read({{GetParam().key, GetParam().value}});
    EXPECT_TRUE(out.ok) << out.error;
}

// The lowest address is written in decimal and the highest in hex, so both notations are read at a
// limit.
INSTANTIATE_TEST_SUITE_P(Settings, EdgeOfTheRange,
                         testing::Values(EdgeCase{"LowestAddress", "Address", "3"},
                                         EdgeCase{"HighestAddress", "Address", "0x77"},
                                         EdgeCase{"BacklightOff", "Backlight", "0"},
                                         EdgeCase{"FullContrast", "Contrast", "1000"}),
                         ByName());

// A value on LCDd's scale of 0 to 1000 and the byte of 0 to 255 expected from it.
struct ScaleCase : NamedCase {
    int promille, byte;
};

class LcddScale : public testing::TestWithParam<ScaleCase> {};

// Calls to_module_value directly, without a section, so it can be given numbers that read_settings
// would refuse.
TEST_P(LcddScale, ToTheModulesByte) {
    EXPECT_EQ(to_module_value(GetParam().promille), GetParam().byte);
}

// The scale is promille * 255 / 1000, rounded to nearest: 1 gives 0.255 and so 0, 2 gives 0.51 and
// so 1, 500 gives 127.5 and so 128. Values outside the scale are held at its ends instead of
// wrapping round in the byte.
INSTANTIATE_TEST_SUITE_P(Settings, LcddScale,
                         testing::Values(ScaleCase{"Zero", 0, 0}, ScaleCase{"OneRoundsDown", 1, 0},
                                         ScaleCase{"TwoRoundsUp", 2, 1},
                                         ScaleCase{"Half", 500, 128}, ScaleCase{"Full", 1000, 255},
                                         ScaleCase{"NegativeIsZero", -5, 0},
                                         ScaleCase{"AboveFullIsFull", 1200, 255}),
                         ByName());

}  // namespace
}  // namespace zentak_lcdd
