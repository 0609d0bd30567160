// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Instructions per library operation, counted by valgrind's callgrind: run as
//   valgrind --tool=callgrind --collect-atstart=no zentak_bench_instructions
// bench/run.sh does this and reads the dumps. Each operation runs once to
// settle (lazy symbol binding), then `repeats` times between a zeroing and a
// dump of callgrind's counters; an empty loop measured the same way is taken
// off. Outside valgrind it only says so.
#include <valgrind/callgrind.h>

#include <cstdio>

#include "bench/operations.h"

namespace {

constexpr int repeats = 100;

void no_operation(int) {}

[[gnu::noinline]] void measure(const char *name, void (*run)(int)) {
    run(3);
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < repeats; ++i) run(3);
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(name);
}

}  // namespace

int main() {
    if (!RUNNING_ON_VALGRIND) {
        std::puts("run under valgrind --tool=callgrind --collect-atstart=no (see bench/run.sh)");
        return 0;
    }
    std::printf("repeats %d\n", repeats);
    measure("(empty loop)", no_operation);
    for (std::size_t i = 0; i < bench::operation_count; ++i)
        measure(bench::operations[i].name, bench::operations[i].run);
    return 0;
}
