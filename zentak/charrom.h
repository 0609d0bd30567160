// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// The display's character generator ROM (HD44780 A00, the Japanese standard
// font) as Unicode: what a code shows, which code shows a character, and
// text turned into the bytes the display is sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentak::rom {

// What the display shows for a code. Codes 0x00-0x0F are the eight custom
// character slots (0x08-0x0F repeat 0x00-0x07) and give 0; cells the ROM
// leaves blank (0x10-0x1F, 0x80-0xA0, 0xFE) give U+0020.
char32_t to_unicode(uint8_t code);

// The code that shows c, if the ROM has one. Where one glyph stands for
// several code points, each of them is accepted (U+00B5 and U+03BC, U+00DF
// and U+03B2, U+00B0 and the half-width U+FF9F, full-width katakana that
// have a half-width form). Control characters, custom slots and blank cells
// are never the answer; U+0020 gives 0x20.
std::optional<uint8_t> from_unicode(char32_t c);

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
Text from_utf8(std::string_view utf8, char replacement = '?');

// ISO-8859-1 text (each byte one code point U+0000-U+00FF) as display codes,
// as from_utf8 does.
Text from_latin1(std::string_view latin1, char replacement = '?');

// What a code shows, as UTF-8: one character, or "" for the custom slots
// 0x00-0x0F, whose look is the program's own.
std::string to_utf8(uint8_t code);

}  // namespace zentak::rom
