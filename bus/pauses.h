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
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <ctime>

namespace zentak::pauses {

// How long before the deadline a typical sleep is meant to wake, to be spun
// out on the clock: the lead absorbs the spread of the wake-ups around the
// estimate. Microsecond pauses are meant to end on time, and spin a few
// microseconds for it; millisecond pauses may end a little late, which the
// module never minds, and so spin only when a sleep wakes unusually early.
constexpr int64_t microsecond_lead_ns = 5000;
constexpr int64_t millisecond_lead_ns = -20000;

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
        std::array<int32_t, window> late{};
        size_t seen = 0;
        for (size_t i = 0; i < count; ++i) {
            const int32_t sample = recent.late_ns[i].load(std::memory_order_relaxed);
            if (sample != not_slept) late[seen++] = sample;
        }
        if (seen == 0) return initial_ns;
        const auto middle = late.begin() + static_cast<std::ptrdiff_t>(seen / 2);
        std::nth_element(late.begin(), middle, late.begin() + static_cast<std::ptrdiff_t>(seen));
        return *middle;
    }

    void learn(int64_t pause_ns, int64_t late_ns) {
        note(pause_ns, static_cast<int32_t>(std::clamp<int64_t>(late_ns, 0, max_ns)));
    }

    // A pause that could have slept but was spun outright, since what was
    // learned says its sleep would wake too late. Only sleeps teach anything,
    // so such pauses push the old wake-ups out: a burst of late ones (a thread
    // that spun long and lost its turn) cannot keep a length spinning for
    // ever, and once they are gone the next pause sleeps and learns afresh.
    void spun(int64_t pause_ns, int64_t lead_ns) {
        if (pause_ns > initial_ns + lead_ns) note(pause_ns, not_slept);
    }

  private:
    static constexpr int32_t not_slept = -1;

    void note(int64_t pause_ns, int32_t sample) {
        Recent &recent = recent_[length_of(pause_ns)];
        const uint32_t slot = recent.count.fetch_add(1, std::memory_order_relaxed) % window;
        recent.late_ns[slot].store(sample, std::memory_order_relaxed);
    }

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

// The real clock: CLOCK_MONOTONIC, its sleeps absolute so that a signal's
// interruption resumes towards the same deadline.
struct MonotonicClock {
    static int64_t now_ns() {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return t.tv_sec * 1000000000LL + t.tv_nsec;
    }

    static bool sleep_until_ns(int64_t t) {
        const timespec at{static_cast<time_t>(t / 1000000000LL),
                          static_cast<long>(t % 1000000000LL)};
        int result;
        while ((result = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr)) == EINTR) {
        }
        return result == 0;
    }
};

// Clock: int64_t now_ns() on a monotonic clock; bool sleep_until_ns(t), false
// when the sleep failed (then nothing is learned from it).
template <class Clock>
void pause_for(Clock &clock, WakeLatency &latency, int64_t duration_ns, int64_t lead_ns) {
    int64_t now = clock.now_ns();
    const int64_t deadline = now + duration_ns;
    // Pauses shorter than the wake-up lateness are spun outright.
    const int64_t wake = deadline - latency.estimate_ns(duration_ns) - lead_ns;
    if (wake <= now) {
        latency.spun(duration_ns, lead_ns);
    } else if (clock.sleep_until_ns(wake)) {
        now = clock.now_ns();
        latency.learn(duration_ns, now - wake);
    }
    // However the sleep went, the pause ends by the clock, so it is never short.
    while (now < deadline) now = clock.now_ns();
}

}  // namespace zentak::pauses

#endif
