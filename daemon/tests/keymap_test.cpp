// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Key maps: what a good one maps, and the line each mistake is reported on.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "daemon/keymap.h"
#include "tests/support/cases.h"

namespace {

using zentak::daemon::Keymap;

TEST(Keymap, BuiltinMapsTheEightChannelsToDigitsAndNothingElse) {
    const Keymap map = Keymap::builtin();
    for (int code = 1; code <= 8; ++code)
        EXPECT_EQ(map.key_for(static_cast<uint8_t>(code)), KEY_1 + code - 1) << code;
    EXPECT_EQ(map.key_for(0), Keymap::unmapped);
    EXPECT_EQ(map.key_for(9), Keymap::unmapped);
    EXPECT_EQ(map.key_for(255), Keymap::unmapped);
    EXPECT_EQ(map.keys(),
              (std::vector<int>{KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8}));
}

TEST(Keymap, ParsesCommentsBlankLinesHexCodesAndButtons) {
    const std::string text =
        "# arrows and enter\n"
        "\n"
        "1 KEY_UP\n"
        "  2\tKEY_DOWN   # trailing comment\n"
        "0x03 KEY_ENTER\r\n"
        "255 BTN_0\n"
        "4 KEY_ENTER\n"  // two codes may give one key
        "   \n"
        "9 KEY_ESC";  // no newline at the end
    std::string error;
    const std::optional<Keymap> map = zentak::daemon::parse_keymap(text, "test.map", error);
    ASSERT_TRUE(map) << error;
    EXPECT_EQ(map->key_for(1), KEY_UP);
    EXPECT_EQ(map->key_for(2), KEY_DOWN);
    EXPECT_EQ(map->key_for(3), KEY_ENTER);
    EXPECT_EQ(map->key_for(4), KEY_ENTER);
    EXPECT_EQ(map->key_for(9), KEY_ESC);
    EXPECT_EQ(map->key_for(255), BTN_0);
    EXPECT_EQ(map->key_for(5), Keymap::unmapped);
    // The device declares each key once.
    EXPECT_EQ(map->keys(), (std::vector<int>{KEY_ESC, KEY_ENTER, KEY_UP, KEY_DOWN, BTN_0}));
}

struct BadMap : NamedCase {
    std::string text, error;
};

class BadKeymap : public testing::TestWithParam<BadMap> {};

TEST_P(BadKeymap, IsRefusedWithItsLineNumber) {
    std::string error;
    EXPECT_FALSE(zentak::daemon::parse_keymap(GetParam().text, "my.map", error));
    EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Keymap, BadKeymap,
    testing::Values(
        BadMap{"UnknownName", "1 KEY_1\n# x\n2 KEY_NOPE\n",
               "my.map:3: 'KEY_NOPE' is not a key name (KEY_ENTER, KEY_1, BTN_0, ...; evtest and "
               "linux/input-event-codes.h list them)"},
        BadMap{"NameOfAnotherEventType", "1 REL_X\n",
               "my.map:1: 'REL_X' is not a key name (KEY_ENTER, KEY_1, BTN_0, ...; evtest and "
               "linux/input-event-codes.h list them)"},
        BadMap{"ReservedIsNoKey", "1 KEY_RESERVED\n",
               "my.map:1: 'KEY_RESERVED' is not a key name (KEY_ENTER, KEY_1, BTN_0, ...; evtest "
               "and linux/input-event-codes.h list them)"},
        BadMap{"CodeZeroMeansEmpty", "\n0 KEY_1\n",
               "my.map:2: '0' is not a key code from 1 to 255"},
        BadMap{"CodeTooLarge", "256 KEY_1\n", "my.map:1: '256' is not a key code from 1 to 255"},
        BadMap{"NegativeCode", "-1 KEY_1\n", "my.map:1: '-1' is not a key code from 1 to 255"},
        BadMap{"CodeWithTrailingText", "5x KEY_1\n",
               "my.map:1: '5x' is not a key code from 1 to 255"},
        BadMap{"OctalLookingCodeIsDecimal", "1 KEY_1\n010 KEY_2\n010 KEY_3\n",
               "my.map:3: key code 10 is mapped already on line 2"},
        BadMap{"NameMissing", "7\n", "my.map:1: key code 7 has no key name after it"},
        BadMap{"ThirdWord", "7 KEY_7 KEY_8\n",
               "my.map:1: 'KEY_8' after the key name; one CODE KEY_NAME a line"},
        BadMap{"Duplicate", "1 KEY_A\n2 KEY_B\n0x1 KEY_C\n",
               "my.map:3: key code 1 is mapped already on line 1"},
        BadMap{"ZeroByte", std::string("1 KEY_1\n2 KEY\0_2\n", 17),
               "my.map:2: a zero byte; a key map is text"},
        BadMap{"EndlessLine", "1 KEY_1 #" + std::string(2000, 'x') + "\n",
               "my.map:1: a line of more than 1024 characters; one CODE KEY_NAME a line"},
        BadMap{"NoMappingAtAll", "# nothing here\n\n",
               "my.map: maps no key code; a map needs at least one CODE KEY_NAME line"}),
    ByName());

TEST(Keymap, LoadNamesTheFileInItsErrors) {
    const std::string path = std::string(TEST_TMPDIR) + "/keymap-load-test.map";
    {
        std::ofstream out(path);
        out << "1 KEY_1\n2 KEY_TWO\n";
    }
    std::string error;
    EXPECT_FALSE(zentak::daemon::load_keymap(path, error));
    EXPECT_EQ(error.rfind(path + ":2: 'KEY_TWO'", 0), 0u) << error;

    std::remove(path.c_str());
    EXPECT_FALSE(zentak::daemon::load_keymap(path, error));
    EXPECT_EQ(error, "cannot read the key map " + path + ": No such file or directory");

    EXPECT_FALSE(zentak::daemon::load_keymap(TEST_TMPDIR, error));
    EXPECT_EQ(error, "cannot read the key map " + std::string(TEST_TMPDIR) + ": Is a directory");
}

// What is no file of text ends at once with a reason, not after reading
// without end or waiting for a writer.
TEST(Keymap, LoadRefusesWhatIsNoRegularFileAndWhatIsTooLarge) {
    std::string error;
    EXPECT_FALSE(zentak::daemon::load_keymap("/dev/zero", error));
    EXPECT_EQ(error, "cannot read the key map /dev/zero: not a regular file");

    const std::string fifo = std::string(TEST_TMPDIR) + "/keymap-fifo";
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(zentak::daemon::load_keymap(fifo, error));
    EXPECT_EQ(error, "cannot read the key map " + fifo + ": not a regular file");
    std::remove(fifo.c_str());

    const std::string big = std::string(TEST_TMPDIR) + "/keymap-big.map";
    {
        std::ofstream out(big);
        for (int i = 0; i < 10000; ++i) out << "# a comment line to fill the file\n";
        out << "1 KEY_1\n";
    }
    EXPECT_FALSE(zentak::daemon::load_keymap(big, error));
    EXPECT_EQ(error, "the key map " + big + " is larger than a key map can be (over 65536 bytes)");
    std::remove(big.c_str());
}

TEST(Keymap, ShippedDefaultMapIsTheBuiltinOne) {
    std::string error;
    const std::optional<Keymap> shipped = zentak::daemon::load_keymap(SHIPPED_KEYMAP, error);
    ASSERT_TRUE(shipped) << error;
    const Keymap builtin = Keymap::builtin();
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(shipped->key_for(static_cast<uint8_t>(code)),
                  builtin.key_for(static_cast<uint8_t>(code)))
            << "code " << code;
}

}  // namespace
