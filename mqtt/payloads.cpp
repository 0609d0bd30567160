// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Checking command payloads.
#include "mqtt/payloads.h"

#include <cstdio>

#include "zentak/charrom.h"

namespace mqtt {

namespace {

// The length of the well-formed UTF-8 character at s[i] and its value, or 0.
size_t utf8_character(std::string_view s, size_t i, char32_t &value) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t length = 0;
    char32_t least = 0;
    if (c < 0x80) {
        value = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        length = 2, value = c & 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, value = c & 0x0F, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, value = c & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (i + length > s.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(s[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        value = value << 6 | (next & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

bool is_utf8(std::string_view s) {
    char32_t value = 0;
    for (size_t i = 0, length = 0; i < s.size(); i += length)
        if ((length = utf8_character(s, i, value)) == 0) return false;
    return true;
}

std::string printable(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t c = 0;
        const size_t length = utf8_character(s, i, c);
        char escape[8];
        if (length == 0) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(s[i]));
            out += escape;
            ++i;
            continue;
        }
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(c));
            out += escape;
        } else if ((c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
            // C1 controls and the Unicode line breaks end a line for some readers.
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out.append(s.substr(i, length));
        }
        i += length;
    }
    return out;
}

std::string code_point_name(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

std::optional<RowText> parse_row(std::string_view payload, std::string &error,
                                 zentak::rom::Rom rom) {
    if (!is_utf8(payload)) {
        error = "the text is not UTF-8";
        return std::nullopt;
    }
    zentak::rom::Text text = zentak::rom::from_utf8(payload, rom);
    if (text.bytes.size() > row_length) {
        error = "the text has " + std::to_string(text.bytes.size()) + " characters; a row holds " +
                std::to_string(row_length);
        return std::nullopt;
    }
    RowText row;
    row.missing = std::move(text.missing);
    row.codes = text.bytes + std::string(row_length - text.bytes.size(), ' ');
    for (const char code : text.bytes)
        row.shown += zentak::rom::to_utf8(static_cast<uint8_t>(code), rom);
    while (!row.shown.empty() && row.shown.back() == ' ') row.shown.pop_back();
    return row;
}

std::optional<unsigned> parse_value(std::string_view payload, unsigned max, std::string &error) {
    const std::string quoted = "'" + printable(payload.substr(0, 40)) + "'";
    std::string_view digits = payload;
    // Home Assistant may send a whole number as "42.0".
    if (const size_t point = digits.find('.'); point != std::string_view::npos) {
        const std::string_view fraction = digits.substr(point + 1);
        if (fraction.empty() || fraction.find_first_not_of('0') != std::string_view::npos) {
            error = quoted + " is not a whole number";
            return std::nullopt;
        }
        digits = digits.substr(0, point);
    }
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        error = quoted + " is not a number from 0 to " + std::to_string(max);
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > max) {
        error = quoted + " is out of range: 0 to " + std::to_string(max);
        return std::nullopt;
    }
    return value;
}

bool parse_press(std::string_view payload, std::string &error) {
    if (payload == "PRESS") return true;
    error = "'" + printable(payload.substr(0, 40)) + "' is not PRESS";
    return false;
}

}  // namespace mqtt
