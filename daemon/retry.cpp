// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Doubling stops at the cap, so no count of failures overflows the wait.
#include "daemon/retry.h"

#include <algorithm>

namespace zentak::daemon {

Nanos doubled(Nanos base, unsigned doublings, Nanos longest) {
    const Nanos cap = std::max(base, longest);
    Nanos delay = base;
    for (unsigned i = 0; i < doublings && delay < cap; ++i) delay *= 2;
    return std::min(delay, cap);
}

}  // namespace zentak::daemon
