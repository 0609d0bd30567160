// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// What the retry costs: the time to a result of the repeatable reads on a bus
// that fails a given share of its transactions (seeded, so runs compare),
// with the retry on and off, and how many results were wrong. The back-off
// pauses are the shipped ones; the bus itself answers at once, so the figures
// are the library's and its back-off alone.
//   zentak_bench_retry [--quick]      (--quick: a tenth of the runs, for CI)
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bus/wiringpi.h"
#include "zentak/zentak.h"

namespace {

std::mt19937 random_bus(36);
double failing_share = 0;

int maybe(int result) {
    if (failing_share > 0 && std::uniform_real_distribution<>(0, 1)(random_bus) < failing_share) {
        errno = EIO;
        return -1;
    }
    return result;
}

}  // namespace

extern "C" int wiringPiI2CSetup(const int) { return 3; }
extern "C" int wiringPiI2CRead(int) { return maybe(0x12); }
extern "C" int wiringPiI2CWrite(int, int) { return maybe(0); }
extern "C" int wiringPiI2CWriteReg8(int, int, int) { return maybe(0); }

namespace {

struct Figures {
    double mean_us, p50_us, p99_us, max_us;
    unsigned failed;  // results that came with a failure
};

template <class Op>
Figures measure(int handle, Op op, unsigned runs) {
    std::vector<double> times;
    times.reserve(runs);
    unsigned failed = 0;
    for (unsigned i = 0; i < runs; ++i) {
        zentak_clearError();
        const auto start = std::chrono::steady_clock::now();
        op(handle);
        const auto end = std::chrono::steady_clock::now();
        if (zentak_error() != 0) ++failed;
        times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times) sum += t;
    return {sum / runs, times[runs / 2], times[runs * 99 / 100], times.back(), failed};
}

}  // namespace

int main(int argc, char **argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int handle = zentak_join(0x3c);
    if (handle < 0) return 2;
    struct Named {
        const char *name;
        void (*op)(int);
    };
    const Named ops[] = {
        {"ID", [](int h) { ID(h); }},
        {"EEread", [](int h) { EEread(h, 20); }},
        {"average",
         [](int h) {
             uint16_t v[8];
             average(h, v);
         }},
    };
    const unsigned runs = quick ? 2000 : 20000;
    std::printf("time to a result on a bus failing a share of its transactions (EIO), %u runs\n",
                runs);
    std::printf("%-8s %6s %6s %9s %9s %9s %9s %8s\n", "call", "errors", "retry", "mean_us",
                "p50_us", "p99_us", "max_us", "failed");
    for (const Named &o : ops) {
        for (const double share : {0.0, 0.01, 0.05}) {
            for (const int repeats : {0, 2}) {
                zentak_set_retry(handle, repeats);
                failing_share = share;
                random_bus.seed(36);
                const Figures f = measure(handle, o.op, runs);
                std::printf("%-8s %5.0f%% %6s %9.2f %9.2f %9.2f %9.1f %8u\n", o.name, share * 100,
                            repeats != 0 ? "on" : "off", f.mean_us, f.p50_us, f.p99_us, f.max_us,
                            f.failed);
            }
        }
    }
    zentak_fault_counts counts{};
    zentak_faults(handle, &counts);
    std::printf("counts: %u transient failures, %u retries, %u recovered\n",
                counts.failures[ZENTAK_FAULT_TRANSIENT], counts.retries, counts.recovered);
    zentak_close(handle);
}
