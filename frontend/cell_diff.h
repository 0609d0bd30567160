// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Which cells of a display row a new content changes, for every front end
// that keeps what the display shows (the LCDd driver, the MQTT bridge): the
// module takes a pause per character, so only the cells that differ are
// sent. Fixed storage, no allocation: LCDd may flush from a signal handler.
#ifndef ZENTAK_FRONTEND_CELL_DIFF_H
#define ZENTAK_FRONTEND_CELL_DIFF_H

#include <array>
#include <cstdint>
#include <span>

namespace frontend {

// The widest row a front end keeps: the controller's line memory.
constexpr int most_columns = 40;

// Cells next to each other that differ: from `from` (0 for the first cell of
// the row), `length` of them.
struct CellSpan {
    int from = 0, length = 0;
    bool operator==(const CellSpan &) const = default;
};

// A row's spans, left to right. Two spans are kept apart rather than joined
// over unchanged cells: each unchanged cell would cost a character's pause,
// a second cursor placement costs none. So spans are apart by at least one
// cell, and a row holds at most (most_columns + 1) / 2 of them.
struct RowChanges {
    std::array<CellSpan, (most_columns + 1) / 2> spans{};
    int count = 0;

    const CellSpan *begin() const { return spans.data(); }
    const CellSpan *end() const { return spans.data() + count; }
    bool empty() const { return count == 0; }
};

// The spans that turn `shown` into `wanted`. A row whose content is not
// known (shown empty, or not as wide as wanted) is one span, whole; cells
// past most_columns are not looked at.
RowChanges changed_cells(std::span<const uint8_t> shown, std::span<const uint8_t> wanted);

}  // namespace frontend

#endif
