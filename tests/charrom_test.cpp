// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The character ROM table, its reverse lookup, and text to display codes.
#include "zentak/charrom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/cases.h"

namespace {

using zentak::rom::from_latin1;
using zentak::rom::from_unicode;
using zentak::rom::from_utf8;
using zentak::rom::Rom;
using zentak::rom::to_unicode;
using zentak::rom::to_utf8;

// Checks the conversions between display codes and Unicode, UTF-8 and Latin-1 text for two
// character ROMs, A00, which is the default, and A02. Tables of named cases cover single glyphs
// and short texts, while loops walk the code range to find cells that do not read back as
// themselves. A text conversion yields two things that are checked together: the bytes for the
// display, with a replacement for each character lost, and the list of those characters. hex
// labels failures inside the loops, writing 10 as 0x0A.
std::string hex(uint8_t code) {
    // Five bytes are used: 0x, two digits, as a uint8_t needs no more, and the terminator.
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", code);
    return text;
}

// Glyphs that people look for, from each part of the ROM, with their UTF-8.
struct GlyphCase : NamedCase {
    // The base class is the first element in aggregate initialization, so each case below starts
    // with its name and goes on with these fields.
    uint8_t code;
    char32_t unicode;
    const char *utf8;
};

class NamedGlyphs : public testing::TestWithParam<GlyphCase> {};

// Suits glyphs whose code is the one from_unicode picks for them. A second drawing of a letter
// would fail the last check: 0xE7 shows g, but g leads back to 0x67.
TEST_P(NamedGlyphs, ReadBothWays) {
    const GlyphCase &glyph = GetParam();
    EXPECT_EQ(to_unicode(glyph.code), glyph.unicode);
    EXPECT_EQ(to_utf8(glyph.code), glyph.utf8);
    EXPECT_EQ(from_unicode(glyph.unicode), glyph.code);
}

// Several cells differ from ASCII: 0x5C is the yen sign and 0x7E and 0x7F are arrows, where ASCII
// has backslash, tilde and delete. A code can therefore not be taken for its ASCII character even
// below 0x80. Mu is listed as the Greek letter U+03BC; the micro sign reaches the same cell but
// does not read back, so it belongs in the one-way table further down.
INSTANTIATE_TEST_SUITE_P(
    CharRom, NamedGlyphs,
    testing::Values(
        GlyphCase{"Space", 0x20, U' ', " "}, GlyphCase{"A", 0x41, U'A', "A"},
        GlyphCase{"Brace", 0x7D, U'}', "}"}, GlyphCase{"Yen", 0x5C, U'\u00A5', "¥"},
        GlyphCase{"RightArrow", 0x7E, U'\u2192', "→"}, GlyphCase{"LeftArrow", 0x7F, U'\u2190', "←"},
        GlyphCase{"KanaFullStop", 0xA1, U'\uFF61', "｡"}, GlyphCase{"KanaA", 0xB1, U'\uFF71', "ｱ"},
        GlyphCase{"KanaN", 0xDD, U'\uFF9D', "ﾝ"}, GlyphCase{"VoicedMark", 0xDE, U'\uFF9E', "ﾞ"},
        GlyphCase{"Degree", 0xDF, U'\u00B0', "°"}, GlyphCase{"Alpha", 0xE0, U'\u03B1', "α"},
        GlyphCase{"AUmlaut", 0xE1, U'\u00E4', "ä"}, GlyphCase{"Beta", 0xE2, U'\u03B2', "β"},
        GlyphCase{"Mu", 0xE4, U'\u03BC', "μ"}, GlyphCase{"OUmlaut", 0xEF, U'\u00F6', "ö"},
        GlyphCase{"Omega", 0xF4, U'\u03A9', "Ω"}, GlyphCase{"UUmlaut", 0xF5, U'\u00FC', "ü"},
        GlyphCase{"Sigma", 0xF6, U'\u03A3', "Σ"}, GlyphCase{"Pi", 0xF7, U'\u03C0', "π"},
        GlyphCase{"Thousand", 0xFA, U'\u5343', "千"}, GlyphCase{"Divide", 0xFD, U'\u00F7', "÷"},
        GlyphCase{"FullBlock", 0xFF, U'\u2588', "█"}),
    ByName());

// Separates two kinds of cell without a glyph of their own: codes 0x00 to 0x0F have no fixed
// character, while blank cells show as a space.
TEST(CharRom, CustomSlotsAndBlankCells) {
    for (unsigned code = 0; code < 0x10; ++code) {
        SCOPED_TRACE(hex(code));
        EXPECT_EQ(to_unicode(code), U'\0');
        // The text is empty rather than one zero byte, so these codes add nothing to a string and
        // cannot cut it short.
        EXPECT_EQ(to_utf8(code), "");
    }
    // Together with the two loops this makes 50 codes: these two, 16 from 0x10 to 0x1F and 32 from
    // 0x80 to 0x9F.
    std::vector<unsigned> blanks = {0xA0, 0xFE};
    for (unsigned code = 0x10; code < 0x20; ++code) blanks.push_back(code);
    for (unsigned code = 0x80; code < 0xA0; ++code) blanks.push_back(code);
    for (const unsigned code : blanks) {
        SCOPED_TRACE(hex(code));
        EXPECT_EQ(to_unicode(code), U' ');
        EXPECT_EQ(to_utf8(code), " ");
    }
    // Many cells read as a space, but the way back has to settle on one code, and that is the
    // ASCII one.
    EXPECT_EQ(from_unicode(U' '), 0x20);
}

// Every glyph cell reads back as its own code, through the code point and
// through its UTF-8, except the letters drawn a second time with true
// descenders, which read back as the plain letter.
TEST(CharRom, EveryGlyphRoundTrips) {
    // Keys are the codes of the second drawings, values the codes expected on the way back: 0xE7
    // reads as g, and g gives 0x67.
    const std::map<unsigned, uint8_t> drawn_twice = {{0xE7, 'g'}, {0xEA, 'j'}, {0xF0, 'p'},
                                                     {0xF1, 'q'}, {0xF8, 'x'}, {0xF9, 'y'}};
    // The counter is wider than a byte on purpose of the loop's end: a uint8_t would wrap from
    // 0xFF to 0 and the condition would hold forever.
    for (unsigned code = 0x20; code <= 0xFF; ++code) {
        const char32_t c = to_unicode(code);
        // A blank cell reads as a space and would come back as 0x20 instead of its own code. The
        // real space at 0x20 stays in the test.
        if (c == U' ' && code != 0x20) continue;  // blank cell
        SCOPED_TRACE(hex(code));
        const auto twin = drawn_twice.find(code);
        const uint8_t expected = twin == drawn_twice.end() ? code : twin->second;
        EXPECT_EQ(from_unicode(c), expected);
        // Goes through the encoder and the decoder, so a fault in either shows up. The glyphs take
        // one to three UTF-8 bytes, and each must still end as a single display byte.
        const auto text = from_utf8(to_utf8(code));
        EXPECT_EQ(text.bytes, std::string(1, static_cast<char>(expected)));
        EXPECT_TRUE(text.missing.empty());
    }
}

struct CodePointCase : NamedCase {
    char32_t c;
    std::optional<uint8_t> code;  // none: the ROM has no glyph for it
};

class CodePoints : public testing::TestWithParam<CodePointCase> {};

// Compares two optionals, so one check serves both tables: a case with nullopt passes when no code
// at all is found, and a code found by mistake fails it.
TEST_P(CodePoints, FindTheirGlyphOrNone) { EXPECT_EQ(from_unicode(GetParam().c), GetParam().code); }

// These work in one direction. U+00B5 gives 0xE4, but 0xE4 reads back as the Greek mu U+03BC, and
// the sharp s shares 0xE2 with beta. Full-width katakana likewise land on the half-width cells:
// U+30F3 gives 0xDD, which reads back as U+FF9D.
INSTANTIATE_TEST_SUITE_P(OtherCodePointsForTheSameGlyph, CodePoints,
                         testing::Values(CodePointCase{"MicroSignBesideGreekMu", U'\u00B5', 0xE4},
                                         CodePointCase{"SharpSOnTheBetaGlyph", U'\u00DF', 0xE2},
                                         CodePointCase{"DegreeCellsOwnHalfWidthMark", U'\uFF9F',
                                                       0xDF},
                                         CodePointCase{"SemiVoicedMark", U'\u309C', 0xDF},
                                         CodePointCase{"OhmSign", U'\u2126', 0xF4},
                                         CodePointCase{"NoBreakSpace", U'\u00A0', 0x20},
                                         CodePointCase{"FullWidthYen", U'\uFFE5', 0x5C},
                                         // Full-width katakana: the first, small, last, and marks.
                                         CodePointCase{"FullWidthKatakanaA", U'\u30A2', 0xB1},
                                         CodePointCase{"FullWidthSmallA", U'\u30A1', 0xA7},
                                         CodePointCase{"FullWidthSmallTsu", U'\u30C3', 0xAF},
                                         CodePointCase{"FullWidthWo", U'\u30F2', 0xA6},
                                         CodePointCase{"FullWidthN", U'\u30F3', 0xDD},
                                         CodePointCase{"ProlongedSoundMark", U'\u30FC', 0xB0},
                                         CodePointCase{"IdeographicFullStop", U'\u3002', 0xA1},
                                         CodePointCase{"KatakanaMiddleDot", U'\u30FB', 0xA5},
                                         CodePointCase{"FullWidthVoicedMark", U'\u309B', 0xDE}),
                         ByName());

// Several of these would be found by a careless lookup. Backslash and tilde have the ASCII values
// of cells that hold other glyphs here. U+0000 is what to_unicode returns for codes 0x00 to 0x0F,
// so a search through the table must not match those cells. U+0080 has the number of a blank cell.
INSTANTIATE_TEST_SUITE_P(
    CodePointsWithoutGlyph, CodePoints,
    testing::Values(CodePointCase{"Backslash", U'\\', std::nullopt},
                    CodePointCase{"Tilde", U'~', std::nullopt},
                    CodePointCase{"LineBreak", U'\n', std::nullopt},
                    CodePointCase{"Zero", U'\0', std::nullopt},
                    CodePointCase{"Bell", U'\x07', std::nullopt},
                    CodePointCase{"Delete", U'\x7F', std::nullopt},
                    CodePointCase{"C1Control", U'\u0080', std::nullopt},
                    CodePointCase{"MultiplicationSign", U'\u00D7', std::nullopt},
                    CodePointCase{"Euro", U'\u20AC', std::nullopt},
                    // The voiced ga needs two cells.
                    CodePointCase{"VoicedGa", U'\u30AC', std::nullopt},
                    CodePointCase{"Hiragana", U'\u3042', std::nullopt},
                    CodePointCase{"Emoji", U'\U0001F600', std::nullopt},
                    CodePointCase{"ReplacementCharacter", U'\uFFFD', std::nullopt},
                    CodePointCase{"FullWidthTilde", U'\uFF5E', std::nullopt}),
    ByName());

struct TextCase : NamedCase {
    // Raw bytes, read as UTF-8 or as Latin-1 depending on the test that uses the case.
    std::string input;
    // One byte for each character, whatever length the character has in the input: the three bytes
    // of the euro sign become one question mark.
    std::string bytes;
    // In text order with repeats kept, so two euro signs are listed twice.
    std::vector<char32_t> missing;
};

// Stands in the missing list for bytes that are not valid UTF-8, while a valid character without a
// glyph is listed as itself. How many are listed depends on where the sequence breaks. E3 81 cut
// off before an A is a good beginning and counts once. E0 80 AF counts three times, because 80 may
// not follow E0 and so each byte fails alone.
constexpr char32_t bad = U'\uFFFD';

class Utf8Text : public testing::TestWithParam<TextCase> {};

// Both results are needed: a question mark in the bytes may have been typed or may replace a lost
// character, and the missing list tells which.
TEST_P(Utf8Text, BecomesDisplayCodes) {
    const auto text = from_utf8(GetParam().input);
    EXPECT_EQ(text.bytes, GetParam().bytes);
    EXPECT_EQ(text.missing, GetParam().missing);
}

class Latin1Text : public testing::TestWithParam<TextCase> {};

TEST_P(Latin1Text, BecomesDisplayCodes) {
    const auto text = from_latin1(GetParam().input);
    EXPECT_EQ(text.bytes, GetParam().bytes);
    EXPECT_EQ(text.missing, GetParam().missing);
}

// Some literals are split after a hex escape because C++ takes as many hex digits as follow:
// written in one piece, \xDF and C would be read as the single escape \xDFC. The expected bytes
// are ROM codes, so the sharp s of the German text becomes 0xE2 and its u umlaut 0xF5.
INSTANTIATE_TEST_SUITE_P(
    WellFormed, Utf8Text,
    testing::Values(TextCase{"Empty", "", "", {}},
                    TextCase{"Degrees",
                             "20°C",
                             "20\xDF"
                             "C",
                             {}},
                    TextCase{"NoBackslash", "a\\b", "a?b", {U'\\'}},
                    TextCase{"NoTilde", "~/x", "?/x", {U'~'}},
                    TextCase{"LineBreakIsMissing", "ab\ncd", "ab?cd", {U'\n'}},
                    TextCase{"German",
                             "Straße grün",
                             "Stra\xE2"
                             "e gr\xF5"
                             "n",
                             {}},
                    TextCase{"Micro", "5µs", "5\xE4s", {}},
                    TextCase{"HalfWidthKatakana", "ｶﾀｶﾅ", "\xB6\xC0\xB6\xC5", {}},
                    TextCase{"FullWidthKatakana", "カタカナ", "\xB6\xC0\xB6\xC5", {}},
                    TextCase{"EachOccurrence", "€1 €2", "?1 ?2", {U'\u20AC', U'\u20AC'}},
                    TextCase{"FourByteCharacter", "\xF0\x9F\x98\x80!", "?!", {U'\U0001F600'}},
                    TextCase{"LargestCodePoint", "\xF4\x8F\xBF\xBF", "?", {U'\U0010FFFF'}},
                    TextCase{"Arrow", "\xE2\x86\x92", "\x7E", {}}),
    ByName());

// Each ill-formed sequence becomes one replacement per maximal invalid part,
// and the well-formed text around it survives.
INSTANTIATE_TEST_SUITE_P(
    IllFormed, Utf8Text,
    testing::Values(TextCase{"StrayContinuation",
                             "a\x80"
                             "b",
                             "a?b",
                             {bad}},
                    TextCase{"InvalidLeads", "\xC0\xC1\xF5\xFF", "????", {bad, bad, bad, bad}},
                    TextCase{"OverlongTwoBytes", "\xC0\xAF", "??", {bad, bad}},
                    TextCase{"OverlongThreeBytes", "\xE0\x80\xAF", "???", {bad, bad, bad}},
                    TextCase{"OverlongFourBytes", "\xF0\x80\x80\xAF", "????", {bad, bad, bad, bad}},
                    TextCase{"Surrogate",
                             "\xED\xA0\x80"
                             "x",
                             "???x",
                             {bad, bad, bad}},
                    TextCase{"AboveUnicode", "\xF4\x90\x80\x80", "????", {bad, bad, bad, bad}},
                    TextCase{"TruncatedAtEnd", "A\xE3\x81", "A?", {bad}},
                    TextCase{"TruncatedBeforeText",
                             "\xE3\x81"
                             "A",
                             "?A",
                             {bad}},
                    TextCase{"TruncatedBeforeCharacter", "\xF0\x9F\xC3\xA4", "?\xE1", {bad}}),
    ByName());

// Each input byte is the code point of the same number, which then goes through the ROM: 0xB0 is
// U+00B0, the degree sign, and gives 0xDF, while the input byte 0xDF is the sharp s and gives
// 0xE2. No Latin-1 byte is ill-formed, so 0x80 is listed as U+0080 and not as the replacement
// character.
INSTANTIATE_TEST_SUITE_P(
    Latin1, Latin1Text,
    testing::Values(
        TextCase{"Degrees",
                 "20\xB0"
                 "C",
                 "20\xDF"
                 "C",
                 {}},
        TextCase{"Accents", "\xE4\xF6\xFC\xDF\xF1", "\xE1\xEF\xF5\xE2\xEE", {}},
        TextCase{"Signs", "\xB5\xA5\xA2\xA3\xF7\xA0", "\xE4\x5C\xEC\xED\xFD ", {}},
        TextCase{"NoBackslashNorTilde", "a\\b~", "a?b?", {U'\\', U'~'}},
        TextCase{"NoGlyph", "\x0A\x80\xD7\xFF", "????", {U'\n', U'\u0080', U'\u00D7', U'\u00FF'}}),
    ByName());

// One text through both ROMs: what they share, what only one has, and what
// each does with a character only the other has (the replacement, listed).
struct BothRomsCase : NamedCase {
    // UTF-8, the same for both ROMs; the two pairs of fields after it hold the expected bytes and
    // losses of each.
    std::string text;
    std::string a00;
    std::vector<char32_t> a00_missing;
    std::string a02;
    std::vector<char32_t> a02_missing;
};

class BothRoms : public testing::TestWithParam<BothRomsCase> {};

// Each ROM gets its own call on the same text, so a lookup that mixed up the two tables would show
// as the other ROM's codes.
TEST_P(BothRoms, MapTheTextEachItsOwnWay) {
    const BothRomsCase &c = GetParam();
    const auto on_a00 = from_utf8(c.text, Rom::a00);
    EXPECT_EQ(on_a00.bytes, c.a00);
    EXPECT_EQ(on_a00.missing, c.a00_missing);
    const auto on_a02 = from_utf8(c.text, Rom::a02);
    EXPECT_EQ(on_a02.bytes, c.a02);
    EXPECT_EQ(on_a02.missing, c.a02_missing);
    // Callers that name no ROM depend on this, so a change of the default argument fails here.
    EXPECT_EQ(from_utf8(c.text).bytes, c.a00) << "A00 is the default";
}

// The bytes of one ROM mean something else on the other: pi is 0xF7 on A00 and 0x93 on A02. In the
// Cyrillic case the last letter comes out as a Latin K, as A02 uses one cell for both. The control
// character U+0010 is missing on A02 although code 0x10 shows a triangle there, because the lookup
// goes by character and not by number.
INSTANTIATE_TEST_SUITE_P(
    CharRom, BothRoms,
    testing::Values(
        // shared
        BothRomsCase{"Ascii", "Hi 42!", "Hi 42!", {}, "Hi 42!", {}},
        BothRomsCase{"Degrees",
                     "20°C",
                     "20\xDF"
                     "C",
                     {},
                     "20\xB0"
                     "C",
                     {}},
        BothRomsCase{"German",
                     "Grüße",
                     "Gr\xF5\xE2"
                     "e",
                     {},
                     "Gr\xFC\xDF"
                     "e",
                     {}},
        BothRomsCase{"MicroSign", "5µs", "5\xE4s", {}, "5\xB5s", {}},
        BothRomsCase{"Yen", "¥", "\x5C", {}, "\xA5", {}},
        BothRomsCase{"GreekPi", "π", "\xF7", {}, "\x93", {}},
        BothRomsCase{"Omega", "Ω", "\xF4", {}, "\x9A", {}},
        // only A02
        BothRomsCase{"BackslashAndTilde", "a\\b~", "a?b?", {U'\\', U'~'}, "a\\b~", {}},
        BothRomsCase{"AccentedCapitals", "ÄÉ", "??", {U'Ä', U'É'}, "\xC4\xC9", {}},
        BothRomsCase{"Cyrillic", "ЖУК", "???", {U'Ж', U'У', U'К'}, "\x82\x88K", {}},
        BothRomsCase{"CyrillicSmallLetters", "ж", "?", {U'ж'}, "?", {U'ж'}},
        BothRomsCase{"House", "⌂", "?", {U'⌂'}, "\x7F", {}},
        BothRomsCase{"Symbols", "≤▶", "??", {U'≤', U'▶'}, "\x1C\x10", {}},
        BothRomsCase{"InvertedQuestionMark", "¿", "?", {U'¿'}, "\xBF", {}},
        BothRomsCase{"Bell", "\xF0\x9F\x94\x94", "?", {U'\U0001F514'}, "\x98", {}},
        // only A00
        BothRomsCase{"Katakana", "ｶﾅ", "\xB6\xC5", {}, "??", {U'ｶ', U'ﾅ'}},
        BothRomsCase{"Kanji", "千円", "\xFA\xFC", {}, "??", {U'千', U'円'}},
        BothRomsCase{"RightArrow", "→", "\x7E", {}, "?", {U'→'}},
        // neither
        BothRomsCase{"Euro", "€", "?", {U'€'}, "?", {U'€'}},
        BothRomsCase{"ControlCharacterBesideA02Symbols", "\x10", "?", {U'\x10'}, "?", {U'\x10'}},
        BothRomsCase{"IllFormed", "\xC3", "?", {bad}, "?", {bad}}),
    ByName());

// The A02 cells whose character its descriptions do not agree on.
const std::vector<unsigned> a02_blanks = {0x1A, 0x1B, 0x8E, 0x96, 0x99, 0xA0, 0xAF, 0xB4};

// Stricter than the A00 round trip: no letter is drawn twice here, so apart from the listed blanks
// each code from 0x10 up must come back as itself.
TEST(CharRomA02, EveryGlyphRoundTripsAndBlankCellsStayBlank) {
    for (unsigned code = 0; code < 0x10; ++code) {
        EXPECT_EQ(to_unicode(code, Rom::a02), U'\0');
        EXPECT_EQ(to_utf8(code, Rom::a02), "");
    }
    // Starts at 0x10 because A02 has glyphs in the row that is blank on A00, such as the triangle
    // at 0x10.
    for (unsigned code = 0x10; code <= 0xFF; ++code) {
        SCOPED_TRACE(hex(code));
        const char32_t c = to_unicode(code, Rom::a02);
        const bool blank =
            std::find(a02_blanks.begin(), a02_blanks.end(), code) != a02_blanks.end();
        // Listed cells must read as a space, and they skip the round trip, which would end at
        // 0x20.
        if (blank) {
            EXPECT_EQ(c, U' ');
            continue;
        }
        // Ties the list to the table: a cell that reads as a space without being listed fails here
        // with a message that says so. The real space is exempt.
        if (code != 0x20) {
            EXPECT_NE(c, U' ') << "a cell left blank unlisted";
        }
        EXPECT_EQ(from_unicode(c, Rom::a02), code);
        const auto text = from_utf8(to_utf8(code, Rom::a02), Rom::a02);
        EXPECT_EQ(text.bytes, std::string(1, static_cast<char>(code)));
        EXPECT_TRUE(text.missing.empty());
    }
    // Latin-1's letters sit at their own codes.
    for (unsigned code = 0xC0; code <= 0xFF; ++code) {
        if (code == 0xD8) continue;  // capital phi in place of O with stroke
        // Latin-1 code points equal their byte values, so the code itself is the expected
        // character.
        EXPECT_EQ(to_unicode(code, Rom::a02), char32_t(code)) << hex(code);
    }
}

// On A02 these bytes pass through unchanged, backslash and tilde included. The exception is 0xD8:
// as input it is an O with stroke, but the cell of that number holds a capital phi, so the letter
// is replaced and listed.
TEST(CharRomA02, Latin1TextKeepsItsLetters) {
    const auto text = from_latin1("\xE4\xF6\xFC\xDF\xB0\xA7\\~\xD8", Rom::a02);
    EXPECT_EQ(text.bytes, "\xE4\xF6\xFC\xDF\xB0\xA7\\~?");
    EXPECT_EQ(text.missing, std::vector<char32_t>{U'\u00D8'});
}

TEST(CharRom, RomsByName) {
    EXPECT_EQ(zentak::rom::rom_named("a00"), Rom::a00);
    EXPECT_EQ(zentak::rom::rom_named("A02"), Rom::a02);
    // The whole name has to match. A shorter name, an extra digit or a trailing space gives no
    // ROM, so a mistyped setting does not fall back to a default.
    for (const char *other : {"", "a01", "a0", "a020", "A02 ", "rom"})
        EXPECT_EQ(zentak::rom::rom_named(other), std::nullopt) << other;
    // The names come back in lower case, also for a ROM that was looked up as A02.
    EXPECT_STREQ(zentak::rom::rom_name(Rom::a00), "a00");
    EXPECT_STREQ(zentak::rom::rom_name(Rom::a02), "a02");
}

TEST(CharRom, ReplacementIsTheCallers) {
    // The replacement applies to both kinds of loss: the backslash, which has no glyph on A00, and
    // the byte 0xFF, which is not valid UTF-8.
    EXPECT_EQ(from_utf8("a\\b\xFF", '*').bytes, "a*b*");
    EXPECT_EQ(from_latin1("a\\b", ' ').bytes, "a b");
}

}  // namespace
