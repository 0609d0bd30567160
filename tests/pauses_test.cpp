// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The pauses' learning of how late a sleep wakes, on a made-up clock: whatever
// the sleeps do and whatever is learned from them, no pause is short; and a
// learned lateness leaves a pause neither late nor spinning for long.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "bus/pauses.h"

namespace {

using zentak::pauses::pause_for;
using zentak::pauses::spin_guard_ns;
using zentak::pauses::WakeLatency;

constexpr int64_t us = 1000;
constexpr int64_t ms = 1000 * us;

// Time moves on by a tenth of a microsecond at each reading, as it does for a
// spin, and by the sleeps: a sleep until t returns at t + late(sleep length).
struct FakeClock {
    std::function<int64_t(int64_t)> late;
    bool sleeps_fail = false;
    int64_t now = 1000 * ms;
    int64_t woke = -1;  // when the latest sleep returned

    int64_t now_ns() { return now += 100; }

    bool sleep_until_ns(int64_t t) {
        if (sleeps_fail) return false;
        now = std::max(now, t + late(t - now));
        woke = now;
        return true;
    }
};

struct Outcome {
    int64_t over_ns;  // past the pause asked for
    int64_t spin_ns;  // spent reading the clock after the sleep (or without one)
};

Outcome pause_on(FakeClock &clock, WakeLatency &latency, int64_t duration_ns) {
    const int64_t start = clock.now;
    clock.woke = -1;
    pause_for(clock, latency, duration_ns);
    return {clock.now - start - duration_ns, clock.now - (clock.woke < 0 ? start : clock.woke)};
}

struct WakeCase {
    std::string name;
    std::function<int64_t(int64_t)> late;  // of a sleep of the given length
    bool sleeps_fail = false;
};

std::ostream &operator<<(std::ostream &os, const WakeCase &c) { return os << c.name; }

std::string case_name(const testing::TestParamInfo<WakeCase> &info) { return info.param.name; }

class AnyWakeUp : public testing::TestWithParam<WakeCase> {};

TEST_P(AnyWakeUp, NoPauseIsShortAndTheLearnedLatencyStaysInBounds) {
    FakeClock clock{GetParam().late, GetParam().sleeps_fail};
    WakeLatency latency;
    const int64_t lengths[] = {0, 1 * us, 30 * us, 250 * us, 1 * ms, 5 * ms, 30 * ms, 350 * ms};
    for (int round = 0; round < 40; ++round) {
        for (int64_t length : lengths) {
            EXPECT_GE(pause_on(clock, latency, length).over_ns, 0)
                << length << " ns, round " << round;
            const int32_t learned = latency.estimate_ns(length);
            EXPECT_GE(learned, 0) << length << " ns";
            EXPECT_LE(learned, WakeLatency::max_ns) << length << " ns";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sleeps, AnyWakeUp,
    testing::Values(WakeCase{"OnTime", [](int64_t) { return 0; }},
                    WakeCase{"DefaultSlack", [](int64_t) { return 60 * us; }},
                    // A sleep the clock says ended early must not end the pause early.
                    WakeCase{"Early", [](int64_t) { return -40 * us; }},
                    // Later than anything that may be learned.
                    WakeCase{"FarLate", [](int64_t) { return 50 * ms; }},
                    WakeCase{"LaterTheLongerItSlept", [](int64_t length) { return length / 2; }},
                    WakeCase{"Erratic",
                             [n = 0](int64_t) mutable { return (n++ % 2) ? 0 : 20 * ms; }},
                    WakeCase{"SleepFails", [](int64_t) { return 0; }, true}),
    case_name);

struct LearnCase {
    std::string name;
    std::function<int64_t(int64_t)> late;
    int64_t pause_ns;
};

std::ostream &operator<<(std::ostream &os, const LearnCase &c) { return os << c.name; }

std::string learn_name(const testing::TestParamInfo<LearnCase> &info) { return info.param.name; }

class Learned : public testing::TestWithParam<LearnCase> {};

// After a few dozen pauses, one ends within a microsecond of its deadline and
// spins little more than the guard: without the learning it would end late
// by the whole lateness, or spin for it.
TEST_P(Learned, PauseEndsOnTimeWithAShortSpin) {
    FakeClock clock{GetParam().late};
    WakeLatency latency;
    for (int i = 0; i < 60; ++i) pause_on(clock, latency, GetParam().pause_ns);
    const Outcome outcome = pause_on(clock, latency, GetParam().pause_ns);
    EXPECT_GE(outcome.over_ns, 0);
    EXPECT_LE(outcome.over_ns, 1 * us);
    EXPECT_LE(outcome.spin_ns, spin_guard_ns + 1 * us);
}

INSTANTIATE_TEST_SUITE_P(
    Sleeps, Learned,
    testing::Values(
        // A real-time thread has no timer slack.
        LearnCase{"NoSlack", [](int64_t) { return 3 * us; }, 250 * us},
        LearnCase{"DefaultSlack", [](int64_t) { return 60 * us; }, 1 * ms},
        // A program may set a slack of its own.
        LearnCase{"TwoMillisecondSlack", [](int64_t) { return 2 * ms; }, 30 * ms},
        // A thread that loses its processor now and then: those wake-ups
        // must not make every later pause spin.
        LearnCase{"OccasionalPreemption",
                  [n = 0](int64_t) mutable { return (++n % 7 == 0) ? 5 * ms : 70 * us; }, 5 * ms},
        // The odd fast wake-up must not make later pauses late either.
        LearnCase{"OccasionalFastWakeUp",
                  [n = 0](int64_t) mutable { return (++n % 7 == 0) ? 0 : 70 * us; }, 5 * ms}),
    learn_name);

// Deep idle states make long sleeps wake later than short ones; what is
// learned from one length must not make the other late or spin.
TEST(LearnedPerLength, ShortAndLongPausesKeepTheirOwnLateness) {
    FakeClock clock{[](int64_t length) { return length < 10 * ms ? 60 * us : 150 * us; }};
    WakeLatency latency;
    for (int i = 0; i < 40; ++i) {
        pause_on(clock, latency, 250 * us);
        pause_on(clock, latency, 350 * ms);
    }
    for (int64_t length : {250 * us, 350 * ms}) {
        const Outcome outcome = pause_on(clock, latency, length);
        EXPECT_LE(outcome.over_ns, 1 * us) << length << " ns";
        EXPECT_LE(outcome.spin_ns, spin_guard_ns + 1 * us) << length << " ns";
    }
}

}  // namespace
