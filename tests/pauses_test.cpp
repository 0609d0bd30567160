// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The pauses' learning of how late a sleep wakes, on a made-up clock: whatever
// the sleeps do and whatever is learned from them, no pause is short; and a
// learned lateness leaves a pause neither late nor spinning for long.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "bus/pauses.h"
#include "tests/support/cases.h"

namespace {

using zentak::pauses::microsecond_lead_ns;
using zentak::pauses::millisecond_lead_ns;
using zentak::pauses::pause_for;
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

Outcome pause_on(FakeClock &clock, WakeLatency &latency, int64_t duration_ns, int64_t lead_ns) {
    const int64_t start = clock.now;
    clock.woke = -1;
    pause_for(clock, latency, duration_ns, lead_ns);
    return {clock.now - start - duration_ns, clock.now - (clock.woke < 0 ? start : clock.woke)};
}

struct WakeCase : NamedCase {
    std::function<int64_t(int64_t)> late;  // of a sleep of the given length
    bool sleeps_fail = false;
};

class AnyWakeUp : public testing::TestWithParam<WakeCase> {};

TEST_P(AnyWakeUp, NoPauseIsShortAndTheLearnedLatencyStaysInBounds) {
    const WakeCase &c = GetParam();
    FakeClock clock{c.late, c.sleeps_fail};
    WakeLatency latency;
    const int64_t lengths[] = {0, 1 * us, 30 * us, 250 * us, 1 * ms, 5 * ms, 30 * ms, 350 * ms};
    for (int round = 0; round < 20; ++round) {
        for (int64_t length : lengths) {
            for (int64_t lead : {microsecond_lead_ns, millisecond_lead_ns})
                EXPECT_GE(pause_on(clock, latency, length, lead).over_ns, 0)
                    << length << " ns, lead " << lead << ", round " << round;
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
    ByName());

struct LearnCase : NamedCase {
    std::function<int64_t(int64_t)> late;
    int64_t pause_ns;
    int64_t lead_ns = microsecond_lead_ns;
};

class Learned : public testing::TestWithParam<LearnCase> {};

// After a hundred pauses, one ends within a microsecond of the time its lead
// aims at, having spun for the lead at most: without the learning it would
// end late by the whole lateness, or spin for it.
TEST_P(Learned, PauseEndsWhereItsLeadAimsWithAShortSpin) {
    const LearnCase &c = GetParam();
    FakeClock clock{c.late};
    WakeLatency latency;
    for (int i = 0; i < 100; ++i) pause_on(clock, latency, c.pause_ns, c.lead_ns);
    const Outcome outcome = pause_on(clock, latency, c.pause_ns, c.lead_ns);
    EXPECT_GE(outcome.over_ns, 0);
    EXPECT_LE(outcome.over_ns, std::max<int64_t>(0, -c.lead_ns) + 1 * us);
    EXPECT_LE(outcome.spin_ns, std::max<int64_t>(0, c.lead_ns) + 1 * us);
}

INSTANTIATE_TEST_SUITE_P(
    Sleeps, Learned,
    testing::Values(
        // A real-time thread has no timer slack.
        LearnCase{"NoSlack", [](int64_t) { return 3 * us; }, 250 * us},
        LearnCase{"DefaultSlack", [](int64_t) { return 60 * us; }, 1 * ms},
        LearnCase{"DefaultSlackMilliseconds", [](int64_t) { return 60 * us; }, 1 * ms,
                  millisecond_lead_ns},
        // A program may set a slack of its own.
        LearnCase{"TwoMillisecondSlack", [](int64_t) { return 2 * ms; }, 30 * ms,
                  millisecond_lead_ns},
        // A thread that loses its processor now and then: those wake-ups
        // must not make every later pause spin.
        LearnCase{"OccasionalPreemption",
                  [n = 0](int64_t) mutable { return (++n % 7 == 0) ? 5 * ms : 70 * us; }, 5 * ms},
        // A thread that spun for long may lose its turn at its next few
        // wake-ups; once they are over, pauses must sleep again.
        LearnCase{"BurstOfLateWakeUps",
                  [n = 0](int64_t) mutable { return (n++ < 3) ? 3 * ms : 60 * us; }, 250 * us},
        // The odd fast wake-up must not make later pauses late either.
        LearnCase{"OccasionalFastWakeUp",
                  [n = 0](int64_t) mutable { return (++n % 7 == 0) ? 0 : 70 * us; }, 5 * ms}),
    ByName());

// Deep idle states make long sleeps wake later than short ones; what is
// learned from one length must not make the other late or spin.
TEST(LearnedPerLength, ShortAndLongPausesKeepTheirOwnLateness) {
    FakeClock clock{[](int64_t length) { return length < 10 * ms ? 60 * us : 150 * us; }};
    WakeLatency latency;
    for (int i = 0; i < 40; ++i) {
        pause_on(clock, latency, 250 * us, microsecond_lead_ns);
        pause_on(clock, latency, 350 * ms, microsecond_lead_ns);
    }
    for (int64_t length : {250 * us, 350 * ms}) {
        const Outcome outcome = pause_on(clock, latency, length, microsecond_lead_ns);
        EXPECT_LE(outcome.over_ns, 1 * us) << length << " ns";
        EXPECT_LE(outcome.spin_ns, microsecond_lead_ns + 1 * us) << length << " ns";
    }
}

}  // namespace
