// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// The display's character generator ROM as Unicode: what a code shows, which
// code shows a character, and text turned into the bytes the display is
// sent. Displays of this kind come with one of two ROMs: A00 (the Japanese
// standard font: katakana, the yen sign, a few Greek letters) or A02 (the
// European font: accented Latin letters, Cyrillic capitals, more Greek and
// symbols). A00 is the default throughout, as most displays have it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentak::rom {

enum class Rom : uint8_t { a00, a02 };

// "a00" or "a02" (any case), as users name them on command lines and in
// configuration files; nothing for any other text.
std::optional<Rom> rom_named(std::string_view name);
// "a00" or "a02".
const char *rom_name(Rom rom);

// What the display shows for a code. Codes 0x00-0x0F are the eight custom
// character slots (0x08-0x0F repeat 0x00-0x07) and give 0; cells the ROM
// leaves blank give U+0020: on A00 0x10-0x1F, 0x80-0xA0 and 0xFE; on A02
// the few cells whose character is not settled (see the table).
char32_t to_unicode(uint8_t code, Rom rom = Rom::a00);

// The code that shows c, if the ROM has one. Where one glyph stands for
// several code points, each of them is accepted (U+00B5 and U+03BC, U+00DF
// and U+03B2, U+00B0 and the half-width U+FF9F, full-width katakana that
// have a half-width form). Control characters, custom slots and blank cells
// are never the answer; U+0020 gives 0x20. A02 has its own such list (the
// micro sign, the ohm sign, ...). What one ROM has and the other lacks is
// simply missing on the other: katakana on A02, accented capitals on A00.
std::optional<uint8_t> from_unicode(char32_t c, Rom rom = Rom::a00);

// One code point from the front of utf8, which must not be empty, strictly:
// an ill-formed sequence gives U+FFFD and consumes its longest valid
// beginning (at least one byte), so a following well-formed character is
// not lost. For callers that map text without allocating.
char32_t next_code_point(std::string_view &utf8);

struct Text {
    std::string bytes;              // one display code per character
    std::vector<char32_t> missing;  // what the ROM lacks, in order, once per occurrence
};

// UTF-8 text as display codes. Each character without a glyph becomes
// `replacement` in bytes and is listed in missing; each ill-formed sequence
// (overlong, surrogate, above U+10FFFF, truncated, stray continuation byte)
// counts as one U+FFFD. Line breaks are not interpreted: '\n' has no glyph
// and is reported like any other missing character, so callers that lay out
// lines split the text first.
Text from_utf8(std::string_view utf8, char replacement = '?', Rom rom = Rom::a00);
inline Text from_utf8(std::string_view utf8, Rom rom) { return from_utf8(utf8, '?', rom); }

// ISO-8859-1 text (each byte one code point U+0000-U+00FF) as display codes,
// as from_utf8 does.
Text from_latin1(std::string_view latin1, char replacement = '?', Rom rom = Rom::a00);
inline Text from_latin1(std::string_view latin1, Rom rom) { return from_latin1(latin1, '?', rom); }

// What a code shows, as UTF-8: one character, or "" for the custom slots
// 0x00-0x0F, whose look is the program's own.
std::string to_utf8(uint8_t code, Rom rom = Rom::a00);

}  // namespace zentak::rom
