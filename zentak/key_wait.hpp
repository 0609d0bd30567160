// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// Waiting for the next key on the C++ interface: the module has no line that
// signals a key, so the key buffer is asked at a fixed interval with the
// thread asleep in between. The interval bounds both how late a key is seen
// and what the wait costs. Header-only, like zentak.hpp.
#ifndef ZENTAK_KEY_WAIT_HPP
#define ZENTAK_KEY_WAIT_HPP

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>

#include "zentak/zentak.hpp"

namespace zentak {

// 20 looks a second, as zentak_keyd takes them by default: a key is seen
// within 50 ms, and a wait costs well under 1 % of a core.
inline constexpr std::chrono::milliseconds key_poll_interval{50};

// The next code from the key buffer (one key() a look), or nothing once
// timeout has passed; without a timeout it waits until a code comes. A
// timeout of zero looks once. stop() is asked after each pause, and at once
// when a signal cuts a pause short; true ends the wait with nothing. A
// failed transaction throws as key() does.
template <class Stop>
std::optional<uint8_t> wait_key(Module &module, std::optional<std::chrono::nanoseconds> timeout,
                                Stop &&stop,
                                std::chrono::nanoseconds interval = key_poll_interval) {
    using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC
    Clock::time_point deadline = Clock::time_point::max();
    if (timeout) {
        const Clock::time_point start = Clock::now();
        const auto wait = std::max(*timeout, std::chrono::nanoseconds{0});
        // Centuries are "no timeout", not an overflow.
        if (wait < Clock::time_point::max() - start) deadline = start + wait;
    }
    for (;;) {
        if (const uint8_t code = module.key()) return code;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return std::nullopt;
        const auto until = now + std::min<Clock::duration>(interval, deadline - now);
        const auto since_epoch =
            std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch());
        const timespec wake{static_cast<time_t>(since_epoch.count() / 1000000000),
                            static_cast<long>(since_epoch.count() % 1000000000)};
        // An absolute wake-up keeps the pause whole across signals that are
        // not for us.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR)
            if (stop()) return std::nullopt;
        if (stop()) return std::nullopt;
    }
}

}  // namespace zentak

#endif
