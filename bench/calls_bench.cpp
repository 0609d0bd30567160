// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// What each library operation costs by itself: time per call on a bus that
// answers at once with pauses that return at once, and the heap allocations
// per call, which must be zero for every operation.
#include <benchmark/benchmark.h>

#include "bench/alloc_count.h"
#include "bench/operations.h"

namespace {

void call(benchmark::State &state, const bench::Operation *op) {
    const int handle = 3;
    const long before = bench::allocations();
    for (auto _ : state) op->run(handle);
    const long made = bench::allocations() - before;
    state.counters["allocs/call"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
}

// Shows that the counter sees an allocation: this one must read 1.
void control(benchmark::State &state) {
    const long before = bench::allocations();
    for (auto _ : state) {
        int *p = new int(1);
        benchmark::DoNotOptimize(p);
        delete p;
    }
    state.counters["allocs/call"] = benchmark::Counter(
        static_cast<double>(bench::allocations() - before), benchmark::Counter::kAvgIterations);
}

}  // namespace

int main(int argc, char **argv) {
    for (std::size_t i = 0; i < bench::operation_count; ++i)
        benchmark::RegisterBenchmark(bench::operations[i].name, call, &bench::operations[i]);
    benchmark::RegisterBenchmark("(control: new int)", control);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
