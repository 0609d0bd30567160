// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The frame and its differences from the display.
#include "lcdproc/screen.h"

namespace zentak_lcdd {

void Screen::put(int column, int row, uint8_t code) {
    if (column < 1 || column > columns || row < 1 || row > rows) return;
    wanted_[index(column, row)] = code;
}

Changes Screen::changes() const {
    Changes changes;
    for (int row = 1; row <= rows; ++row) {
        Run *open = nullptr;  // the run the previous cell belongs to
        for (int column = 1; column <= columns; ++column) {
            const int i = index(column, row);
            if (known_ && wanted_[i] == shown_[i]) {
                open = nullptr;
                continue;
            }
            if (!open) {
                open = &changes.runs[changes.count++];
                *open = Run{row, column, 0, {}};
            }
            open->codes[open->length++] = static_cast<char>(wanted_[i]);
        }
    }
    return changes;
}

}  // namespace zentak_lcdd
