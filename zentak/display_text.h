// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// Text laid out on the display's rows, the one way for every program that
// shows text: a line break starts the next row, custom characters are named
// in the text, and what does not fit is counted instead of sent (past a
// row's end the controller carries on into the other row).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "zentak/charrom.h"

namespace zentak::rom {

// Custom characters in a text are named by a backslash and the slot, "\0" to
// "\7": the A00 ROM has no glyph for the backslash, so no character that
// could be shown is taken for it. A backslash before anything else is a
// character like any other (missing on A00, shown on A02). Slot 0 goes out as code 8, the same
// character, since a zero byte ends a text.
constexpr char custom_mark = '\\';

// UTF-8 text as display codes, as from_utf8 gives it, with the custom
// characters that it names.
Text from_text(std::string_view utf8, char replacement = '?', Rom rom = Rom::a00);

struct Area {
    int row = 1, column = 1;  // where the text starts, counted from 1
    int rows = 2;             // the display's rows
    int columns = 16;         // how many cells of a row the text may fill
    bool wrap = false;        // a line too long for its row goes on at the next row's start,
                              // broken at its last space that fits where it has one
    bool line_breaks = true;  // '\n' starts the next row (false: a code like any other)
    Rom rom = Rom::a00;       // the display's character ROM
};

struct Layout {
    // The codes for row area.row + i: from area.column on the first, from
    // column 1 on the others. Never more than fits.
    std::vector<std::string> rows;
    std::vector<char32_t> missing;  // characters the ROM lacks, as from_utf8 lists them
    size_t lines = 1;               // the text's lines; a final line break ends the last one
    size_t cut = 0;                 // characters that did not fit and are not in rows
};

// UTF-8 text (custom characters named as above) laid out in the area.
Layout lay_out(std::string_view utf8, const Area &area);
// Display codes taken as they are, laid out the same way.
Layout lay_out_codes(std::string_view codes, const Area &area);

}  // namespace zentak::rom
