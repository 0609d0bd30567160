// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Commands checked before they reach the module, and the cells a new row
// text changes.
#include <gtest/gtest.h>

#include "mqtt/cells.h"
#include "mqtt/payloads.h"

namespace {

TEST(MqttPayloads, RowTextIsCheckedAndTurnedIntoDisplayCodes) {
    const struct {
        std::string payload;
        bool ok;
        std::string codes, shown, error;
    } cases[] = {
        {"21\xC2\xB0"
         "C",
         true,
         "21\xDF"
         "C            ",
         "21°C", ""},
        {"\xC3\xA4", true, "\xE1               ", "ä", ""},
        {std::string(16, 'x'), true, std::string(16, 'x'), std::string(16, 'x'), ""},
        {std::string(17, 'x'), false, "", "", "the text has 17 characters; a row holds 16"},
        // Sixteen characters of two bytes each fit: characters count, not bytes.
        {[] {
             std::string s;
             for (int i = 0; i < 16; ++i) s += "\xC3\xA4";
             return s;
         }(),
         true, std::string(16, '\xE1'),
         [] {
             std::string s;
             for (int i = 0; i < 16; ++i) s += "ä";
             return s;
         }(),
         ""},
        {"ok \xE2\x98\xBA", true, "ok ?            ", "ok ?", ""},  // ☺: no glyph
        {"", true, std::string(16, ' '), "", ""},
        {"\xFF\xFE", false, "", "", "the text is not UTF-8"},
        {"\xC0\xAF", false, "", "", "the text is not UTF-8"},      // overlong
        {"\xED\xA0\x80", false, "", "", "the text is not UTF-8"},  // surrogate
        {"ab\xE2\x98", false, "", "", "the text is not UTF-8"},    // cut short
    };
    for (const auto &c : cases) {
        std::string error;
        const auto row = mqtt::parse_row(c.payload, error);
        EXPECT_EQ(row.has_value(), c.ok) << c.payload;
        EXPECT_EQ(error, c.error) << c.payload;
        if (!row) continue;
        EXPECT_EQ(row->codes, c.codes) << c.payload;
        EXPECT_EQ(row->shown, c.shown) << c.payload;
    }
}

TEST(MqttPayloads, RowTextOnTheEuropeanRom) {
    std::string error;
    const auto row = mqtt::parse_row("Grüße Ж ｶ", error, zentak::rom::Rom::a02);
    ASSERT_TRUE(row) << error;
    EXPECT_EQ(row->codes,
              "Gr\xFC\xDF"
              "e \x82 ?       ");
    EXPECT_EQ(row->shown, "Grüße Ж ?");
    EXPECT_EQ(row->missing, std::vector<char32_t>{U'ｶ'});
}

TEST(MqttPayloads, NumbersAreWholeAndInRange) {
    const struct {
        std::string payload;
        unsigned max;
        std::optional<unsigned> value;
    } cases[] = {
        {"0", 255, 0},
        {"255", 255, 255},
        {"256", 255, std::nullopt},
        {"42.0", 255, 42},
        {"42.5", 255, std::nullopt},
        {"42.", 255, std::nullopt},
        {"-1", 255, std::nullopt},
        {"", 255, std::nullopt},
        {"0x10", 255, std::nullopt},
        {" 7", 255, std::nullopt},
        {"65535", 65535, 65535},
        {"65536", 65535, std::nullopt},
        {"99999999999999999999", 65535, std::nullopt},
    };
    for (const auto &c : cases) {
        std::string error;
        EXPECT_EQ(mqtt::parse_value(c.payload, c.max, error), c.value) << c.payload;
        EXPECT_EQ(error.empty(), c.value.has_value()) << c.payload << ": " << error;
    }
}

TEST(MqttCells, OnlyTheCellsThatChangeAreWritten) {
    const std::string was = "12:00:09        ";
    const struct {
        const char *name;
        std::optional<std::string> now;
        std::string wanted;
        std::vector<mqtt::CellRun> runs;
    } cases[] = {
        {"unknown row: written whole", std::nullopt, was, {{1, was}}},
        {"the same text: nothing", was, was, {}},
        {"a clock's tick: one cell", was, "12:00:10        ", {{7, "10"}}},
        {"two apart: two runs", was, "13:00:08        ", {{2, "3"}, {8, "8"}}},
        {"the last cell", was, "12:00:09       x", {{16, "x"}}},
    };
    for (const auto &c : cases) EXPECT_EQ(mqtt::changed_runs(c.now, c.wanted), c.runs) << c.name;
}

}  // namespace
