// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later

// How a pause is made, on any clock: sleep until just before the deadline, by
// the wake-up lateness learned from earlier sleeps, then wait out the rest on
// the clock itself. Kept apart from the real clock so that the learning can be
// tried on a made-up one.
#ifndef ZENTAK_BUS_PAUSES_H
#define ZENTAK_BUS_PAUSES_H

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zentak::pauses {

// How late an absolute sleep wakes: timer slack (50 us unless the program
// changed it) and the scheduler's wake-up, different on every board and load,
// and later the longer the processor idled (deeper idle states take longer to
// leave). Learned per length of pause, as the median of the latest wake-ups:
// a thread that lost its processor for a few milliseconds says nothing about
// the next sleep. Threads share it without a lock: a race between two of them
// can at worst show one a stale sample, which may make a pause late, never
// short.
class WakeLatency {
  public:
    // Linux's default timer slack and a quick wake-up, until one is seen.
    static constexpr int32_t initial_ns = 60000;
    // Beyond any timer slack a program sets for itself.
    static constexpr int32_t max_ns = 10000000;
    static constexpr size_t window = 15;
    // Pauses under 1 ms, under 4, 16, 64 ms, and longer.
    static constexpr size_t lengths = 5;

    int32_t estimate_ns(int64_t pause_ns) const {
        const Recent &recent = recent_[length_of(pause_ns)];
        const size_t count = std::min<size_t>(recent.count.load(std::memory_order_relaxed), window);
        if (count == 0) return initial_ns;
        std::array<int32_t, window> late{};
        for (size_t i = 0; i < count; ++i)
            late[i] = recent.late_ns[i].load(std::memory_order_relaxed);
        const auto middle = late.begin() + static_cast<std::ptrdiff_t>(count / 2);
        std::nth_element(late.begin(), middle, late.begin() + static_cast<std::ptrdiff_t>(count));
        return *middle;
    }

    void learn(int64_t pause_ns, int64_t late_ns) {
        Recent &recent = recent_[length_of(pause_ns)];
        const uint32_t slot = recent.count.fetch_add(1, std::memory_order_relaxed) % window;
        recent.late_ns[slot].store(static_cast<int32_t>(std::clamp<int64_t>(late_ns, 0, max_ns)),
                                   std::memory_order_relaxed);
    }

  private:
    struct Recent {
        std::atomic<uint32_t> count{0};  // samples ever taken; wraps harmlessly
        std::array<std::atomic<int32_t>, window> late_ns{};
    };

    static size_t length_of(int64_t pause_ns) {
        size_t length = 0;
        for (int64_t bound = 1000000; length + 1 < lengths && pause_ns >= bound; bound *= 4)
            ++length;
        return length;
    }

    std::array<Recent, lengths> recent_{};
};

// Woken this much before the deadline by a typical sleep, the pause spins
// that long on the clock; it absorbs the spread of the wake-ups around the
// estimate, so that most pauses end on time rather than late.
constexpr int64_t spin_guard_ns = 5000;

// Clock: int64_t now_ns() on a monotonic clock; bool sleep_until_ns(t), false
// when the sleep failed (then nothing is learned from it).
template <class Clock>
void pause_for(Clock &clock, WakeLatency &latency, int64_t duration_ns) {
    int64_t now = clock.now_ns();
    const int64_t deadline = now + duration_ns;
    // Pauses shorter than the wake-up lateness are spun outright.
    const int64_t wake = deadline - latency.estimate_ns(duration_ns) - spin_guard_ns;
    if (wake > now && clock.sleep_until_ns(wake)) {
        now = clock.now_ns();
        latency.learn(duration_ns, now - wake);
    }
    // However the sleep went, the pause ends by the clock, so it is never short.
    while (now < deadline) now = clock.now_ns();
}

}  // namespace zentak::pauses

#endif
