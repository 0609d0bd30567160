// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// A row's template: literal text and fields in braces, filled in as the
// display's codes. "{name}" is a value's text, "{name:>6.1°C|--}" the same
// right-aligned in six cells with one decimal and a unit, "--" while the
// value has said nothing; "{time}", "{time:%H:%M:%S}", "{date}" and
// "{board}" are built in; an icon's name gives its custom character.
#ifndef ZENTAK_MQTT_PANEL_TEMPLATE_H
#define ZENTAK_MQTT_PANEL_TEMPLATE_H

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zentak/charrom.h"

namespace mqtt::panel {

inline constexpr size_t row_cells = 16;

// What a name in braces stands for.
struct Name {
    enum class Kind { value, icon } kind;
    int index;  // the value's or the icon's
};
using NameLookup = std::function<std::optional<Name>(std::string_view)>;

struct Field {
    enum class Kind { literal, value, icon, time, date, board } kind = Kind::literal;
    std::string text;      // literal: UTF-8; time, date: strftime's format
    int index = -1;        // value, icon
    char align = '<';      // '<', '>' or '^'
    size_t width = 0;      // cells; 0: as long as it is
    int precision = -1;    // decimals; -1: the value's text as it came
    std::string unit;      // after a present value, inside the width
    std::string fallback;  // while the value has said nothing, or is no number
};

struct Template {
    std::vector<Field> fields;
    // The fewest cells it takes: literals, icons and fixed widths.
    size_t least_cells() const;
    bool uses_clock() const;
    bool ticks_each_second() const;
};

// What the fields are filled from while rendering.
struct Context {
    std::function<const std::optional<std::string> &(int)> value;  // text of value N, if any
    std::tm local{};                                               // the board's local time
    std::string board;
    zentak::rom::Rom rom = zentak::rom::Rom::a00;
};

// Parses a template; false with error saying what is wrong (without file or line).
bool parse_template(std::string_view text, const NameLookup &lookup, Template &out,
                    std::string &error);

// The template as exactly row_cells display codes: cut, or padded with spaces.
std::string render(const Template &t, const Context &context);

// Codes 8 to 15 show custom slots 0 to 7 (and keep NUL out of row texts).
inline char icon_code(int slot) { return static_cast<char>(8 + slot); }

// A number in the text with the given decimals; nothing for a text that is no number.
std::optional<std::string> with_precision(const std::string &text, int precision);

}  // namespace mqtt::panel

#endif
