// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Checking command payloads.
#include "mqtt/payloads.h"

#include <cstdio>

#include "zentak/charrom.h"

namespace mqtt {

bool is_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t length = 0;
        char32_t value = 0, least = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2, value = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, value = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, value = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (i + length > s.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(s[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            value = value << 6 | (next & 0x3F);
        }
        if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        i += length;
    }
    return true;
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
    const std::string quoted = "'" + std::string(payload.substr(0, 40)) + "'";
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
    error = "'" + std::string(payload.substr(0, 40)) + "' is not PRESS";
    return false;
}

}  // namespace mqtt
