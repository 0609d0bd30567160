// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The cells a new row content changes.
#include "frontend/cell_diff.h"

#include <algorithm>

namespace frontend {

RowChanges changed_cells(std::span<const uint8_t> shown, std::span<const uint8_t> wanted) {
    RowChanges changes;
    const int width = static_cast<int>(std::min<size_t>(wanted.size(), most_columns));
    if (width == 0) return changes;
    if (shown.size() != wanted.size()) {
        changes.spans[changes.count++] = {0, width};
        return changes;
    }
    for (int i = 0; i < width;) {
        if (shown[i] == wanted[i]) {
            ++i;
            continue;
        }
        int end = i;
        while (end < width && shown[end] != wanted[end]) ++end;
        changes.spans[changes.count++] = {i, end - i};
        i = end;
    }
    return changes;
}

}  // namespace frontend
