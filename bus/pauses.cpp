// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later

// The default provider's delay() and delayMicroseconds(): never shorter than
// asked, and late by as little as the monotonic clock allows.
#include <cerrno>
#include <ctime>

#include "bus/wiringpi.h"

namespace {

timespec now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

long long nanoseconds(const timespec &t) { return t.tv_sec * 1000000000LL + t.tv_nsec; }

// Sleeping wakes 50-150 us late (timer slack and scheduling), so sleep until
// shortly before the deadline and spin on the monotonic clock for the rest.
// Pauses shorter than the margin are spun outright.
constexpr long long spin_margin_ns = 200000;

void pause_for(long long duration_ns) {
    const long long deadline = nanoseconds(now()) + duration_ns;
    if (duration_ns > spin_margin_ns) {
        const long long wake = deadline - spin_margin_ns;
        timespec at{static_cast<time_t>(wake / 1000000000LL),
                    static_cast<long>(wake % 1000000000LL)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
    }
    while (nanoseconds(now()) < deadline) {
    }
}

}  // namespace

extern "C" void delay(unsigned int howLong) { pause_for(howLong * 1000000LL); }

extern "C" void delayMicroseconds(unsigned int howLong) { pause_for(howLong * 1000LL); }
