// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The frame and its differences from the display.
#include "lcdproc/screen.h"

#include <span>

#include "frontend/cell_diff.h"

namespace zentak_lcdd {

void Screen::put(int column, int row, uint8_t code) {
    if (column < 1 || column > columns || row < 1 || row > rows) return;
    wanted_[index(column, row)] = code;
}

Changes Screen::changes() const {
    Changes changes;
    for (int row = 1; row <= rows; ++row) {
        const std::span<const uint8_t> wanted(&wanted_[index(1, row)], columns);
        const std::span<const uint8_t> shown =
            known_ ? std::span<const uint8_t>(&shown_[index(1, row)], columns)
                   : std::span<const uint8_t>();
        for (const frontend::CellSpan &span : frontend::changed_cells(shown, wanted)) {
            Run &run = changes.runs[changes.count++];
            run = Run{row, span.from + 1, span.length, {}};
            for (int i = 0; i < span.length; ++i)
                run.codes[i] = static_cast<char>(wanted[span.from + i]);
        }
    }
    return changes;
}

}  // namespace zentak_lcdd
