// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// How late the default provider's delay() and delayMicroseconds() return, and
// what processor time they burn, for the pauses the library makes; beside each,
// a plain sleep of the same length, whose lateness the pauses avoid and whose
// processor time is the floor that no pause can go below.
//
//   zentak_pause_accuracy [--quick]
//
// Prints the minimum, median, 99th percentile and maximum overshoot of each
// pause, how many runs came back early, the median processor time of a pause,
// and the plain sleep's median overshoot and processor time; then the share of
// a processor that a loop of delay(1) takes, beside a loop of plain 1 ms
// sleeps. It only prints: a loaded machine gives worse figures, never a
// failure.
#include <sys/prctl.h>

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

enum class Call { delay_us, delay_ms };

struct Pause {
    Call call;
    unsigned amount;  // in the call's own unit
    int runs;         // full run; --quick takes a tenth (at least 5)
};

long long asked_ns(const Pause &p) {
    return p.call == Call::delay_ms ? p.amount * 1000000LL : p.amount * 1000LL;
}

void make(const Pause &p) {
    if (p.call == Call::delay_ms)
        delay(p.amount);
    else
        delayMicroseconds(p.amount);
}

void plain_sleep(long long ns) {
    const timespec length{static_cast<time_t>(ns / 1000000000LL),
                          static_cast<long>(ns % 1000000000LL)};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &length, nullptr);
}

struct Sample {
    long long over_ns;
    long long cpu_ns;
};

template <class F>
Sample measure(long long asked, F &&pause) {
    const long long cpu_start = now_ns(CLOCK_THREAD_CPUTIME_ID);
    const long long start = now_ns();
    pause();
    const long long took = now_ns() - start;
    return {took - asked, now_ns(CLOCK_THREAD_CPUTIME_ID) - cpu_start};
}

// Value at a fraction of the way through, in microseconds; sorts its copy.
double at(std::vector<long long> values, double fraction) {
    std::sort(values.begin(), values.end());
    const size_t i = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return static_cast<double>(values[i]) / 1000.0;
}

// Processor time over wall time of a loop, in percent.
template <class F>
double share_of_loop(int runs, F &&pause) {
    const long long cpu_start = now_ns(CLOCK_THREAD_CPUTIME_ID);
    const long long start = now_ns();
    for (int i = 0; i < runs; ++i) pause();
    return 100.0 * static_cast<double>(now_ns(CLOCK_THREAD_CPUTIME_ID) - cpu_start) /
           static_cast<double>(now_ns() - start);
}

}  // namespace

int main(int argc, char **argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const Pause pauses[] = {
        {Call::delay_us, 30, 5000}, {Call::delay_us, 250, 4000}, {Call::delay_us, 1000, 2000},
        {Call::delay_ms, 1, 2000},  {Call::delay_ms, 5, 600},    {Call::delay_ms, 30, 200},
        {Call::delay_ms, 350, 30},
    };
    const int slack_before = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);

    std::printf(
        "Pause accuracy of the default provider (%s run): overshoot and processor time "
        "in us;\nbeside each, after |, a plain sleep (clock_nanosleep) of the same length: its "
        "median overshoot and processor time\n",
        quick ? "quick" : "full");
    std::printf("%-18s %7s %5s %7s %7s %7s %7s %5s %7s | %7s %7s\n", "call", "asked", "runs", "min",
                "median", "p99", "max", "early", "cpu", "over", "cpu");
    for (const Pause &p : pauses) {
        const int runs = quick ? std::max(5, p.runs / 10) : p.runs;
        const long long asked = asked_ns(p);
        std::vector<long long> over, cpu, sleep_over, sleep_cpu;
        for (auto *v : {&over, &cpu, &sleep_over, &sleep_cpu})
            v->reserve(static_cast<size_t>(runs));
        int early = 0;
        for (int i = 0; i < runs; ++i) {
            // Taken in turns, so that both meet the same load.
            const Sample pause = measure(asked, [&] { make(p); });
            const Sample sleep = measure(asked, [&] { plain_sleep(asked); });
            if (pause.over_ns < 0) ++early;
            over.push_back(pause.over_ns);
            cpu.push_back(pause.cpu_ns);
            sleep_over.push_back(sleep.over_ns);
            sleep_cpu.push_back(sleep.cpu_ns);
        }
        char name[24], length[16];
        std::snprintf(name, sizeof name, "%s",
                      p.call == Call::delay_ms ? "delay" : "delayMicroseconds");
        std::snprintf(length, sizeof length, "%u %s", p.amount,
                      p.call == Call::delay_ms ? "ms" : "us");
        std::printf("%-18s %7s %5d %7.1f %7.1f %7.1f %7.1f %5d %7.1f | %7.1f %7.1f\n", name, length,
                    runs, at(over, 0.0), at(over, 0.5), at(over, 0.99), at(over, 1.0), early,
                    at(cpu, 0.5), at(sleep_over, 0.5), at(sleep_cpu, 0.5));
    }

    const int loop_runs = quick ? 200 : 2000;
    const double pause_share = share_of_loop(loop_runs, [] { delay(1); });
    const double sleep_share = share_of_loop(loop_runs, [] { plain_sleep(1000000); });
    std::printf("a loop of %d delay(1): %.2f %% of a processor (plain 1 ms sleeps: %.2f %%)\n",
                loop_runs, pause_share, sleep_share);

    const int slack_after = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    std::printf("timer slack: %d ns before, %d ns after (%s)\n", slack_before, slack_after,
                slack_before == slack_after ? "unchanged" : "CHANGED");
    return 0;
}
