// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// What the display holds, as far as the bridge wrote it, and which cells a
// new row text changes: the module takes 5 ms a character, so a clock that
// ticks each second must cost one or two characters, not a row.
#ifndef ZENTAK_MQTT_CELLS_H
#define ZENTAK_MQTT_CELLS_H

#include <optional>
#include <string>
#include <vector>

namespace mqtt {

// One write: codes from column on (1 to 16).
struct CellRun {
    int column;
    std::string codes;
    bool operator==(const CellRun &) const = default;
};

// The runs that turn `now` into `wanted` (both 16 codes), as the front-end
// layer's cell diff finds them (frontend/cell_diff.h); a row whose content
// is unknown is written whole.
std::vector<CellRun> changed_runs(const std::optional<std::string> &now, const std::string &wanted);

}  // namespace mqtt

#endif
