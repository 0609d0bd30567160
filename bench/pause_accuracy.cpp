// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// How late the default provider's delay() and delayMicroseconds() return, for
// the pauses the library makes, beside a plain sleep for comparison.
//
//   zentak_pause_accuracy [--quick]
//
// Prints the minimum, median, 99th percentile and maximum overshoot of each
// pause, how many runs came back early, and the median processor time that a
// pause burns (the monotonic-clock wait at its end). It only prints: a loaded machine
// gives worse figures, never a failure.
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "bus/wiringpi.h"

namespace {

long long now_ns(clockid_t clock = CLOCK_MONOTONIC) {
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

enum class Call { delay_us, delay_ms, usleep };

struct Pause {
    Call call;
    unsigned amount;  // in the call's own unit
    int runs;         // full run; --quick takes a tenth (at least 5)
};

long long asked_ns(const Pause &p) {
    return p.call == Call::delay_ms ? p.amount * 1000000LL : p.amount * 1000LL;
}

void make(const Pause &p) {
    switch (p.call) {
        case Call::delay_us:
            delayMicroseconds(p.amount);
            break;
        case Call::delay_ms:
            delay(p.amount);
            break;
        case Call::usleep:
            usleep(p.amount);
            break;
    }
}

const char *name(Call call) {
    switch (call) {
        case Call::delay_us:
            return "delayMicroseconds";
        case Call::delay_ms:
            return "delay";
        case Call::usleep:
            return "usleep (plain sleep)";
    }
    return "";
}

double at(const std::vector<long long> &sorted, double fraction) {
    const size_t i = static_cast<size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
    return static_cast<double>(sorted[i]) / 1000.0;
}

}  // namespace

int main(int argc, char **argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const Pause pauses[] = {
        {Call::delay_us, 30, 5000}, {Call::delay_us, 250, 4000}, {Call::delay_us, 1000, 2000},
        {Call::delay_ms, 1, 2000},  {Call::delay_ms, 5, 600},    {Call::delay_ms, 30, 200},
        {Call::delay_ms, 350, 30},  {Call::usleep, 30, 2000},    {Call::usleep, 1000, 1000},
    };
    const int slack_before = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);

    std::printf("Pause accuracy of the default provider (overshoot in us; %s run)\n",
                quick ? "quick" : "full");
    std::printf("%-22s %8s %6s %8s %8s %8s %8s %6s %8s\n", "call", "asked", "runs", "min", "median",
                "p99", "max", "early", "cpu");
    for (const Pause &p : pauses) {
        const int runs = quick ? std::max(5, p.runs / 10) : p.runs;
        std::vector<long long> over, cpu;
        over.reserve(static_cast<size_t>(runs));
        cpu.reserve(static_cast<size_t>(runs));
        int early = 0;
        for (int i = 0; i < runs; ++i) {
            const long long cpu_start = now_ns(CLOCK_THREAD_CPUTIME_ID);
            const long long start = now_ns();
            make(p);
            const long long took = now_ns() - start;
            cpu.push_back(now_ns(CLOCK_THREAD_CPUTIME_ID) - cpu_start);
            if (took < asked_ns(p)) ++early;
            over.push_back(took - asked_ns(p));
        }
        std::sort(over.begin(), over.end());
        std::sort(cpu.begin(), cpu.end());
        char asked[16];
        if (p.call == Call::delay_ms)
            std::snprintf(asked, sizeof asked, "%u ms", p.amount);
        else
            std::snprintf(asked, sizeof asked, "%u us", p.amount);
        std::printf("%-22s %8s %6d %8.1f %8.1f %8.1f %8.1f %6d %8.1f\n", name(p.call), asked, runs,
                    at(over, 0.0), at(over, 0.5), at(over, 0.99), at(over, 1.0), early,
                    at(cpu, 0.5));
    }
    const int slack_after = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    std::printf("timer slack: %d ns before, %d ns after (%s)\n", slack_before, slack_after,
                slack_before == slack_after ? "unchanged" : "CHANGED");
    return 0;
}
