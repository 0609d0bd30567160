// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// zentak::Module's calls on a bus that answers at once with pauses that
// return at once: the C++ side of the Python binding's cost per call
// (bench/python_calls.py runs the same operations through the binding).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "zentak/zentak.hpp"

namespace {

// The null bus hands out descriptor 3: make it one of ours, so that the
// connection's lock and close act on it and nothing else.
zentak::Module &module() {
    static zentak::Module joined = [] {
        const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (fd < 0 || (fd != 3 && dup2(fd, 3) != 3)) {
            std::perror("bench: descriptor 3");
            std::exit(1);
        }
        return zentak::Module(0x3c);
    }();
    return joined;
}

// Items per second, beside the time per call.
template <class Call>
void measure(benchmark::State &state, Call call) {
    for (auto _ : state) call(module());
    state.SetItemsProcessed(state.iterations());
}

void key(benchmark::State &state) {
    measure(state, [](zentak::Module &m) { benchmark::DoNotOptimize(m.key()); });
}
void version(benchmark::State &state) {
    measure(state, [](zentak::Module &m) { benchmark::DoNotOptimize(m.version()); });
}
void averages(benchmark::State &state) {
    measure(state, [](zentak::Module &m) { benchmark::DoNotOptimize(m.averages()); });
}
void lcd_data(benchmark::State &state) {
    measure(state, [](zentak::Module &m) { m.lcd_data(0x41); });
}
void lcd_write(benchmark::State &state) {
    measure(state, [](zentak::Module &m) { m.write(1, 1, "0123456789ABCDEF"); });
}

}  // namespace

// Named as bench/python_calls.py names the Python calls.
BENCHMARK(key)->Name("key");
BENCHMARK(version)->Name("version");
BENCHMARK(averages)->Name("averages");
BENCHMARK(lcd_data)->Name("lcd.data");
BENCHMARK(lcd_write)->Name("lcd.write");
BENCHMARK_MAIN();
