// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The daemons' back-off: a wait that doubles with each failure in a row, up
// to a longest wait, so that something that stays away costs little and one
// that comes back soon is seen soon.
#ifndef ZENTAK_DAEMON_RETRY_H
#define ZENTAK_DAEMON_RETRY_H

#include <chrono>

namespace zentak::daemon {

using Nanos = std::chrono::nanoseconds;

// base doubled this many times, at most longest (or base itself, should
// that be longer).
Nanos doubled(Nanos base, unsigned doublings, Nanos longest);

// The longest wait between two tries at a module that does not answer.
constexpr Nanos longest_retry = std::chrono::seconds(30);

// The wait before the next try at the module after this many failed polls
// in a row: twice the interval after the first, doubling each time, at most
// longest_retry (or the interval itself, should that be longer).
inline Nanos retry_delay(Nanos interval, unsigned failures) {
    return doubled(interval, failures, longest_retry);
}

}  // namespace zentak::daemon

#endif
