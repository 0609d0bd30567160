// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Wall time of the operations that pause, beside their floor (the pauses the
// module demands): on a bus that answers at once with the shipped pauses, or,
// built on the default provider, against whatever module answers at the
// address in ZENTAK_BENCH_ADDRESS (0x3c when unset), emulated or real.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/operations.h"
#include "zentak/zentak.h"

namespace {

int handle = -1;

void wall(benchmark::State &state, const bench::Operation *op) {
    using clock = std::chrono::steady_clock;
    clock::duration total{};
    for (auto _ : state) {
        const auto start = clock::now();
        op->run(handle);
        total += clock::now() - start;
    }
    const double mean_us = std::chrono::duration<double, std::micro>(total).count() /
                           static_cast<double>(state.iterations());
    state.counters["floor_us"] = static_cast<double>(op->floor_us);
    state.counters["over_us"] = mean_us - static_cast<double>(op->floor_us);
    if (op->floor_us > 0) state.counters["ratio"] = mean_us / static_cast<double>(op->floor_us);
    if (zentak_error() != 0) state.SkipWithError(std::strerror(zentak_error()));
}

}  // namespace

int main(int argc, char **argv) {
    const char *text = std::getenv("ZENTAK_BENCH_ADDRESS");
    const auto address = static_cast<uint8_t>(text ? std::strtol(text, nullptr, 0) : 0x3c);
    zentak_clearError();
    handle = zentak_join(address);
    if (zentak_error() != 0) {
        std::printf("skipped: no bus at address 0x%02x: %s\n", address,
                    std::strerror(zentak_error()));
        return 0;
    }
    // The rest have no pause: on a bus that takes time, what they take is the
    // bus's (lcd_cmd one transaction, key two, Version three).
    for (const char *name : {"lcd_createChar", "lcd_string/16", "lcd_clear", "average", "clrBuf",
                             "sv3_reset", "lcd_cmd", "key", "Version"}) {
        benchmark::RegisterBenchmark(name, wall, &bench::operation(name))
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
