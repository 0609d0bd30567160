// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// Text into display codes and codes back into UTF-8, over the ROM tables.
#include "zentak/charrom.h"

namespace zentak::rom {
namespace {

// Pushes exactly one byte whether or not the ROM has the character, so bytes stays one code per
// character. Only missing tells a replacement from the same character in the text itself.
void append(Text &text, char32_t c, char replacement, Rom rom) {
    if (const auto code = from_unicode(c, rom)) {
        text.bytes.push_back(static_cast<char>(*code));
    } else {
        text.bytes.push_back(replacement);
        text.missing.push_back(c);
    }
}

}  // namespace

Text from_utf8(std::string_view utf8, char replacement, Rom rom) {
    Text text;
    // Enough for any input: next_code_point consumes at least one byte per call, and each call
    // adds one code.
    text.bytes.reserve(utf8.size());
    while (!utf8.empty()) append(text, next_code_point(utf8), replacement, rom);
    return text;
}

Text from_latin1(std::string_view latin1, char replacement, Rom rom) {
    Text text;
    text.bytes.reserve(latin1.size());
    // Without the cast, a signed char would sign-extend: 0xE9 would become 0xFFFFFFE9 instead of
    // U+00E9.
    for (const char byte : latin1) append(text, static_cast<uint8_t>(byte), replacement, rom);
    return text;
}

std::string to_utf8(uint8_t code, Rom rom) {
    const char32_t c = to_unicode(code, rom);
    std::string out;
    if (c == 0) return out;  // a custom slot
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // A00 code 0xDF is U+00B0, which becomes C2 B0.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // A00 code 0x7E is U+2192, which becomes E2 86 92.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        // Reached only by A02 code 0x98: U+1F514 becomes F0 9F 94 94.
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return out;
}

}  // namespace zentak::rom
