// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The cells a new row text changes, by the front-end layer's cell diff.
#include "mqtt/cells.h"

#include <cstdint>
#include <span>

#include "frontend/cell_diff.h"

namespace mqtt {

namespace {

std::span<const uint8_t> cells_of(const std::string &codes) {
    return {reinterpret_cast<const uint8_t *>(codes.data()), codes.size()};
}

}  // namespace

std::vector<CellRun> changed_runs(const std::optional<std::string> &now,
                                  const std::string &wanted) {
    std::vector<CellRun> runs;
    for (const frontend::CellSpan &span : frontend::changed_cells(
             now ? cells_of(*now) : std::span<const uint8_t>(), cells_of(wanted)))
        runs.push_back({span.from + 1, wanted.substr(static_cast<size_t>(span.from),
                                                     static_cast<size_t>(span.length))});
    return runs;
}

}  // namespace mqtt
