// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "zentak/display_text.h"

#include <algorithm>

namespace zentak::rom {

namespace {

// Splits text into lines, turns them into display codes and fits these into an area of rows and
// columns. Both layout functions start with the split and end in place(), which fills rows and
// counts in cut what found no cell; only lay_out() maps UTF-8 in between, through from_text().
// Mapping comes before placing because widths are counted in codes: a custom character is two
// bytes in the text but one cell on the display.
std::vector<std::string_view> split_lines(std::string_view text, bool line_breaks) {
    if (!line_breaks) return {text};
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    std::vector<std::string_view> lines;
    for (;;) {
        const size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return lines;
        text.remove_prefix(end + 1);
    }
}

void place(Layout &out, const std::vector<std::string> &lines, const Area &area) {
    out.lines = lines.size();
    int row = area.row;
    for (const std::string &line : lines) {
        std::string_view rest = line;
        do {
            // Leaves only the inner loop, so each later line still adds its whole length to cut.
            if (row > area.rows) {
                out.cut += rest.size();
                break;
            }
            // The start column applies to the first row alone: from column 15 of 16 it has room
            // for 2 codes, the next row for 16.
            const int column = out.rows.empty() ? area.column : 1;
            const size_t room = static_cast<size_t>(std::max(area.columns - (column - 1), 0));
            ++row;
            if (rest.size() <= room) {
                out.rows.emplace_back(rest);
                break;
            }
            if (!area.wrap) {
                out.rows.emplace_back(rest.substr(0, room));
                out.cut += rest.size() - room;
                break;
            }
            // The space where the row breaks is the break, not a character lost.
            const size_t space = rest.substr(0, room + 1).rfind(' ');
            // Looking at room + 1 codes lets a word fill its row exactly: with room 5, "hello
            // world" breaks at index 5. A space at index 0 is refused, as it would leave an empty
            // row.
            const bool at_space = space != std::string_view::npos && space > 0;
            out.rows.emplace_back(rest.substr(0, at_space ? space : room));
            rest.remove_prefix(at_space ? space + 1 : room);
        } while (!rest.empty());
    }
}

}  // namespace

Text from_text(std::string_view utf8, char replacement, Rom rom) {
    Text out;
    const auto add = [&](std::string_view part) {
        Text mapped = from_utf8(part, replacement, rom);
        out.bytes += mapped.bytes;
        out.missing.insert(out.missing.end(), mapped.missing.begin(), mapped.missing.end());
    };
    size_t from = 0;
    for (size_t at = utf8.find(custom_mark); at != std::string_view::npos;
         at = utf8.find(custom_mark, at + 1)) {
        // The search moves on but from stays, so this backslash is mapped with the text around it.
        if (at + 1 >= utf8.size() || utf8[at + 1] < '0' || utf8[at + 1] > '7') continue;
        add(utf8.substr(from, at - from));
        const char slot = static_cast<char>(utf8[at + 1] - '0');
        out.bytes += slot == 0 ? '\x08' : slot;
        from = at + 2;
        ++at;
    }
    add(utf8.substr(from));
    return out;
}

Layout lay_out(std::string_view utf8, const Area &area) {
    Layout out;
    std::vector<std::string> lines;
    for (const std::string_view line : split_lines(utf8, area.line_breaks)) {
        Text mapped = from_text(line, '?', area.rom);
        out.missing.insert(out.missing.end(), mapped.missing.begin(), mapped.missing.end());
        lines.push_back(std::move(mapped.bytes));
    }
    place(out, lines, area);
    return out;
}

Layout lay_out_codes(std::string_view codes, const Area &area) {
    Layout out;
    std::vector<std::string> lines;
    // Codes are not mapped, so missing stays empty.
    for (const std::string_view line : split_lines(codes, area.line_breaks))
        lines.emplace_back(line);
    place(out, lines, area);
    return out;
}

}  // namespace zentak::rom
