// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Templates parsed once at start, rendered at every change.
#include "mqtt/panel/template.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace mqtt::panel {

namespace {

size_t cells_of(std::string_view utf8) {
    size_t n = 0;
    while (!utf8.empty()) {
        zentak::rom::next_code_point(utf8);
        ++n;
    }
    return n;
}

bool clock_ticks_each_second(const std::string &format) {
    for (size_t i = 0; i + 1 < format.size(); ++i) {
        if (format[i] != '%') continue;
        const char c = format[++i];
        if (c == 'S' || c == 'T' || c == 'X' || c == 'r' || c == 's' || c == 'c') return true;
    }
    return false;
}

// "[<>^][width][.precision][unit]"
bool parse_layout(std::string_view layout, Field &f, std::string &error) {
    size_t i = 0;
    if (i < layout.size() && (layout[i] == '<' || layout[i] == '>' || layout[i] == '^'))
        f.align = layout[i++];
    size_t width = 0;
    while (i < layout.size() && layout[i] >= '0' && layout[i] <= '9') {
        width = width * 10 + size_t(layout[i++] - '0');
        if (width > row_cells) {
            error = "a width of more than " + std::to_string(row_cells) + " cells";
            return false;
        }
    }
    f.width = width;
    if (i < layout.size() && layout[i] == '.') {
        ++i;
        if (i >= layout.size() || layout[i] < '0' || layout[i] > '9') {
            error = "'.' without a number of decimals after it";
            return false;
        }
        f.precision = 0;
        while (i < layout.size() && layout[i] >= '0' && layout[i] <= '9') {
            f.precision = f.precision * 10 + (layout[i++] - '0');
            if (f.precision > 6) {
                error = "more than 6 decimals";
                return false;
            }
        }
    }
    f.unit = std::string(layout.substr(i));
    return true;
}

// Display codes of UTF-8 text, within width with the field's alignment.
std::string laid_out(const Field &f, const std::string &codes) {
    if (f.width == 0) return codes;
    if (codes.size() >= f.width) return codes.substr(0, f.width);
    const size_t pad = f.width - codes.size();
    if (f.align == '>') return std::string(pad, ' ') + codes;
    if (f.align == '^') return std::string(pad / 2, ' ') + codes + std::string(pad - pad / 2, ' ');
    return codes + std::string(pad, ' ');
}

// A format's mistake, after the field it is in: "'{t:>x}': ...". False.
bool refuse_layout(std::string_view inside, std::string &error) {
    std::string said = "'{";
    said.append(inside).append("}': ").append(error);
    error = std::move(said);
    return false;
}

}  // namespace

std::optional<std::string> with_precision(const std::string &text, int precision) {
    if (text.empty()) return std::nullopt;
    char *end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    while (end != nullptr && (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')) ++end;
    if (end == nullptr || *end != '\0' || !std::isfinite(number)) return std::nullopt;
    char out[64];
    std::snprintf(out, sizeof out, "%.*f", precision, number);
    // "-0.0" says nothing that "0.0" does not.
    std::string s = out;
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

size_t Template::least_cells() const {
    size_t n = 0;
    for (const Field &f : fields) {
        if (f.kind == Field::Kind::literal)
            n += cells_of(f.text);
        else if (f.kind == Field::Kind::icon)
            n += 1;
        else
            n += f.width;
    }
    return n;
}

bool Template::uses_clock() const {
    for (const Field &f : fields)
        if (f.kind == Field::Kind::time || f.kind == Field::Kind::date) return true;
    return false;
}

bool Template::ticks_each_second() const {
    for (const Field &f : fields)
        if ((f.kind == Field::Kind::time || f.kind == Field::Kind::date) &&
            clock_ticks_each_second(f.text))
            return true;
    return false;
}

bool parse_template(std::string_view text, const NameLookup &lookup, Template &out,
                    std::string &error) {
    out.fields.clear();
    std::string literal;
    const auto flush = [&] {
        if (literal.empty()) return;
        Field f;
        f.text = literal;
        out.fields.push_back(std::move(f));
        literal.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '}') {
            if (i + 1 < text.size() && text[i + 1] == '}') {
                literal += '}';
                ++i;
                continue;
            }
            error = "a '}' without its '{' (write '}}' for the character)";
            return false;
        }
        if (c != '{') {
            literal += c;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '{') {
            literal += '{';
            ++i;
            continue;
        }
        const size_t close = text.find('}', i);
        if (close == std::string_view::npos) {
            error = "a '{' without its '}' (write '{{' for the character)";
            return false;
        }
        std::string_view inside = text.substr(i + 1, close - i - 1);
        i = close;
        Field f;
        if (const size_t bar = inside.rfind('|'); bar != std::string_view::npos) {
            f.fallback = std::string(inside.substr(bar + 1));
            inside = inside.substr(0, bar);
        } else {
            f.fallback = "-";
        }
        std::string_view name = inside, layout;
        bool has_layout = false;
        if (const size_t colon = inside.find(':'); colon != std::string_view::npos) {
            name = inside.substr(0, colon);
            layout = inside.substr(colon + 1);
            has_layout = true;
        }
        if (name.empty()) {
            error = "'{" + std::string(inside) + "}' names nothing";
            return false;
        }
        if (name == "time" || name == "date") {
            f.kind = name == "time" ? Field::Kind::time : Field::Kind::date;
            f.text = has_layout ? std::string(layout) : (name == "time" ? "%H:%M" : "%x");
            if (f.text.empty()) {
                error = "'{" + std::string(name) + ":}' has an empty format";
                return false;
            }
            // A clock keeps its place in the row: its cells are those of
            // the format now, which do not change but with the locale.
            f.width = 0;
        } else if (name == "board") {
            f.kind = Field::Kind::board;
            if (has_layout && !parse_layout(layout, f, error)) {
                return refuse_layout(inside, error);
            }
        } else {
            const std::optional<Name> found = lookup(name);
            if (!found) {
                error = "'{" + std::string(name) +
                        "}' names no value or icon (nor time, date or board)";
                return false;
            }
            f.index = found->index;
            if (found->kind == Name::Kind::icon) {
                if (has_layout) {
                    error = "the icon '{" + std::string(name) + "}' takes no format";
                    return false;
                }
                f.kind = Field::Kind::icon;
            } else {
                f.kind = Field::Kind::value;
                if (has_layout && !parse_layout(layout, f, error)) {
                    return refuse_layout(inside, error);
                }
            }
        }
        flush();
        out.fields.push_back(std::move(f));
    }
    flush();
    return true;
}

std::string render(const Template &t, const Context &context) {
    std::string row;
    const auto codes = [&](const std::string &utf8) {
        return zentak::rom::from_utf8(utf8, '?', context.rom).bytes;
    };
    for (const Field &f : t.fields) {
        switch (f.kind) {
            case Field::Kind::literal:
                row += codes(f.text);
                break;
            case Field::Kind::icon:
                row += icon_code(f.index);
                break;
            case Field::Kind::time:
            case Field::Kind::date: {
                char text[64];
                // The format is the panel file's: strftime only writes text by it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
                const size_t n = std::strftime(text, sizeof text, f.text.c_str(), &context.local);
#pragma GCC diagnostic pop
                row += codes(std::string(text, n));
                break;
            }
            case Field::Kind::board:
                row += laid_out(f, codes(context.board));
                break;
            case Field::Kind::value: {
                const std::optional<std::string> &value = context.value(f.index);
                std::optional<std::string> shown;
                if (value) shown = f.precision >= 0 ? with_precision(*value, f.precision) : *value;
                row += laid_out(f, shown ? codes(*shown + f.unit) : codes(f.fallback));
                break;
            }
        }
        if (row.size() >= row_cells) break;
    }
    row.resize(row_cells, ' ');
    return row;
}

}  // namespace mqtt::panel
