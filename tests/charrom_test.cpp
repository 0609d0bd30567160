// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The character ROM table, its reverse lookup, and text to display codes.
#include "zentak/charrom.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using zentak::rom::from_latin1;
using zentak::rom::from_unicode;
using zentak::rom::from_utf8;
using zentak::rom::to_unicode;
using zentak::rom::to_utf8;

std::string hex(uint8_t code) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", code);
    return text;
}

// Glyphs that people look for, from each part of the ROM, with their UTF-8.
TEST(CharRom, NamedGlyphs) {
    struct Glyph {
        uint8_t code;
        char32_t unicode;
        const char *utf8;
    };
    const Glyph glyphs[] = {
        {0x20, U' ', " "},      {0x41, U'A', "A"},      {0x7D, U'}', "}"},
        {0x5C, U'\u00A5', "¥"}, {0x7E, U'\u2192', "→"}, {0x7F, U'\u2190', "←"},
        {0xA1, U'\uFF61', "｡"}, {0xB1, U'\uFF71', "ｱ"}, {0xDD, U'\uFF9D', "ﾝ"},
        {0xDE, U'\uFF9E', "ﾞ"}, {0xDF, U'\u00B0', "°"}, {0xE0, U'\u03B1', "α"},
        {0xE1, U'\u00E4', "ä"}, {0xE2, U'\u03B2', "β"}, {0xE4, U'\u03BC', "μ"},
        {0xEF, U'\u00F6', "ö"}, {0xF4, U'\u03A9', "Ω"}, {0xF5, U'\u00FC', "ü"},
        {0xF6, U'\u03A3', "Σ"}, {0xF7, U'\u03C0', "π"}, {0xFA, U'\u5343', "千"},
        {0xFD, U'\u00F7', "÷"}, {0xFF, U'\u2588', "█"},
    };
    for (const auto &glyph : glyphs) {
        SCOPED_TRACE(hex(glyph.code));
        EXPECT_EQ(to_unicode(glyph.code), glyph.unicode);
        EXPECT_EQ(to_utf8(glyph.code), glyph.utf8);
        EXPECT_EQ(from_unicode(glyph.unicode), glyph.code);
    }
}

TEST(CharRom, CustomSlotsAndBlankCells) {
    for (unsigned code = 0; code < 0x10; ++code) {
        SCOPED_TRACE(hex(code));
        EXPECT_EQ(to_unicode(code), U'\0');
        EXPECT_EQ(to_utf8(code), "");
    }
    std::vector<unsigned> blanks = {0xA0, 0xFE};
    for (unsigned code = 0x10; code < 0x20; ++code) blanks.push_back(code);
    for (unsigned code = 0x80; code < 0xA0; ++code) blanks.push_back(code);
    for (const unsigned code : blanks) {
        SCOPED_TRACE(hex(code));
        EXPECT_EQ(to_unicode(code), U' ');
        EXPECT_EQ(to_utf8(code), " ");
    }
    EXPECT_EQ(from_unicode(U' '), 0x20);
}

// Every glyph cell reads back as its own code, through the code point and
// through its UTF-8, except the letters drawn a second time with true
// descenders, which read back as the plain letter.
TEST(CharRom, EveryGlyphRoundTrips) {
    const std::map<unsigned, uint8_t> drawn_twice = {{0xE7, 'g'}, {0xEA, 'j'}, {0xF0, 'p'},
                                                     {0xF1, 'q'}, {0xF8, 'x'}, {0xF9, 'y'}};
    for (unsigned code = 0x20; code <= 0xFF; ++code) {
        const char32_t c = to_unicode(code);
        if (c == U' ' && code != 0x20) continue;  // blank cell
        SCOPED_TRACE(hex(code));
        const auto twin = drawn_twice.find(code);
        const uint8_t expected = twin == drawn_twice.end() ? code : twin->second;
        EXPECT_EQ(from_unicode(c), expected);
        const auto text = from_utf8(to_utf8(code));
        EXPECT_EQ(text.bytes, std::string(1, static_cast<char>(expected)));
        EXPECT_TRUE(text.missing.empty());
    }
}

TEST(CharRom, OtherCodePointsForTheSameGlyph) {
    const std::pair<char32_t, uint8_t> alike[] = {
        {U'\u00B5', 0xE4},  // micro sign beside Greek mu
        {U'\u00DF', 0xE2},  // sharp s on the beta glyph
        {U'\uFF9F', 0xDF},  // the degree cell's own half-width mark
        {U'\u309C', 0xDF}, {U'\u2126', 0xF4}, {U'\u00A0', 0x20}, {U'\uFFE5', 0x5C},
        {U'\u30A2', 0xB1},  // full-width katakana: the first, small, last, and marks
        {U'\u30A1', 0xA7}, {U'\u30C3', 0xAF}, {U'\u30F2', 0xA6}, {U'\u30F3', 0xDD},
        {U'\u30FC', 0xB0}, {U'\u3002', 0xA1}, {U'\u30FB', 0xA5}, {U'\u309B', 0xDE},
    };
    for (const auto &[c, code] : alike) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_EQ(from_unicode(c), code);
    }
}

TEST(CharRom, CodePointsWithoutGlyph) {
    const char32_t none[] = {
        U'\\',     U'~',          U'\n',     U'\0',     U'\x07',
        U'\x7F',   U'\u0080',     U'\u00D7', U'\u20AC', U'\u30AC',  // voiced ga needs two cells
        U'\u3042', U'\U0001F600', U'\uFFFD', U'\uFF5E',
    };
    for (const char32_t c : none) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_EQ(from_unicode(c), std::nullopt);
    }
}

struct TextCase {
    const char *name;
    std::string input;
    std::string bytes;
    std::vector<char32_t> missing;
};

constexpr char32_t bad = U'\uFFFD';

TEST(CharRom, Utf8Text) {
    const TextCase cases[] = {
        {"Empty", "", "", {}},
        {"Degrees",
         "20°C",
         "20\xDF"
         "C",
         {}},
        {"NoBackslash", "a\\b", "a?b", {U'\\'}},
        {"NoTilde", "~/x", "?/x", {U'~'}},
        {"LineBreakIsMissing", "ab\ncd", "ab?cd", {U'\n'}},
        {"German",
         "Straße grün",
         "Stra\xE2"
         "e gr\xF5"
         "n",
         {}},
        {"Micro", "5µs", "5\xE4s", {}},
        {"HalfWidthKatakana", "ｶﾀｶﾅ", "\xB6\xC0\xB6\xC5", {}},
        {"FullWidthKatakana", "カタカナ", "\xB6\xC0\xB6\xC5", {}},
        {"EachOccurrence", "€1 €2", "?1 ?2", {U'\u20AC', U'\u20AC'}},
        {"FourByteCharacter", "\xF0\x9F\x98\x80!", "?!", {U'\U0001F600'}},
        {"LargestCodePoint", "\xF4\x8F\xBF\xBF", "?", {U'\U0010FFFF'}},
        {"Arrow", "\xE2\x86\x92", "\x7E", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = from_utf8(c.input);
        EXPECT_EQ(text.bytes, c.bytes);
        EXPECT_EQ(text.missing, c.missing);
    }
}

// Each ill-formed sequence becomes one replacement per maximal invalid part,
// and the well-formed text around it survives.
TEST(CharRom, IllFormedUtf8) {
    const TextCase cases[] = {
        {"StrayContinuation",
         "a\x80"
         "b",
         "a?b",
         {bad}},
        {"InvalidLeads", "\xC0\xC1\xF5\xFF", "????", {bad, bad, bad, bad}},
        {"OverlongTwoBytes", "\xC0\xAF", "??", {bad, bad}},
        {"OverlongThreeBytes", "\xE0\x80\xAF", "???", {bad, bad, bad}},
        {"OverlongFourBytes", "\xF0\x80\x80\xAF", "????", {bad, bad, bad, bad}},
        {"Surrogate",
         "\xED\xA0\x80"
         "x",
         "???x",
         {bad, bad, bad}},
        {"AboveUnicode", "\xF4\x90\x80\x80", "????", {bad, bad, bad, bad}},
        {"TruncatedAtEnd", "A\xE3\x81", "A?", {bad}},
        {"TruncatedBeforeText",
         "\xE3\x81"
         "A",
         "?A",
         {bad}},
        {"TruncatedBeforeCharacter", "\xF0\x9F\xC3\xA4", "?\xE1", {bad}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = from_utf8(c.input);
        EXPECT_EQ(text.bytes, c.bytes);
        EXPECT_EQ(text.missing, c.missing);
    }
}

TEST(CharRom, Latin1Text) {
    const TextCase cases[] = {
        {"Degrees",
         "20\xB0"
         "C",
         "20\xDF"
         "C",
         {}},
        {"Accents", "\xE4\xF6\xFC\xDF\xF1", "\xE1\xEF\xF5\xE2\xEE", {}},
        {"Signs", "\xB5\xA5\xA2\xA3\xF7\xA0", "\xE4\x5C\xEC\xED\xFD ", {}},
        {"NoBackslashNorTilde", "a\\b~", "a?b?", {U'\\', U'~'}},
        {"NoGlyph", "\x0A\x80\xD7\xFF", "????", {U'\n', U'\u0080', U'\u00D7', U'\u00FF'}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = from_latin1(c.input);
        EXPECT_EQ(text.bytes, c.bytes);
        EXPECT_EQ(text.missing, c.missing);
    }
}

TEST(CharRom, ReplacementIsTheCallers) {
    EXPECT_EQ(from_utf8("a\\b\xFF", '*').bytes, "a*b*");
    EXPECT_EQ(from_latin1("a\\b", ' ').bytes, "a b");
}

}  // namespace
