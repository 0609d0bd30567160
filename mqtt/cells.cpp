// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The cells a new row text changes.
#include "mqtt/cells.h"

namespace mqtt {

std::vector<CellRun> changed_runs(const std::optional<std::string> &now,
                                  const std::string &wanted) {
    if (!now || now->size() != wanted.size()) return {{1, wanted}};
    std::vector<CellRun> runs;
    for (size_t i = 0; i < wanted.size();) {
        if ((*now)[i] == wanted[i]) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < wanted.size() && (*now)[end] != wanted[end]) ++end;
        runs.push_back({static_cast<int>(i + 1), wanted.substr(i, end - i)});
        i = end;
    }
    return runs;
}

}  // namespace mqtt
