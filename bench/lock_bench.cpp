// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// What the sharing lock costs an operation. The bus answers at once and the
// pauses return at once, so the figures are the library's own: an operation
// whose connection has the lock between processes (a descriptor of a real
// file, locked at the address) beside the same operation inside a hold,
// where it takes no lock of its own, and a connection without a descriptor
// (exclusion between threads only). hold+release is the lock alone. One
// transaction at 100 kHz takes about 190 us, beside which this is to be read.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "bus/wiringpi.h"
#include "zentak/zentak.h"

namespace {

// A descriptor that can carry the lock: an unlinked temporary file.
int lockable_descriptor() {
    char path[] = "/tmp/zentak-lock-bench-XXXXXX";
    const int fd = mkostemp(path, O_CLOEXEC);
    if (fd < 0) {
        std::perror("mkostemp");
        std::exit(1);
    }
    unlink(path);
    return fd;
}

bool lockable_join = true;

// Google Benchmark passes the state by non-const reference.
// cppcheck-suppress constParameterCallback
void operation(benchmark::State &state, int handle, bool held) {
    if (held) zentak_hold(handle);
    for (auto _ : state) benchmark::DoNotOptimize(ID(handle));
    if (held) zentak_release(handle);
}

// cppcheck-suppress constParameterCallback
void hold_release(benchmark::State &state, int handle) {
    for (auto _ : state) {
        zentak_hold(handle);
        zentak_release(handle);
    }
}

}  // namespace

// The bus of these benchmarks: setup hands out the file's descriptor or a
// number that is no descriptor; transactions succeed at once.
extern "C" int wiringPiI2CSetup(const int) { return lockable_join ? lockable_descriptor() : 900; }
extern "C" int wiringPiI2CRead(int) { return 0; }
extern "C" int wiringPiI2CWrite(int, int) { return 0; }
extern "C" int wiringPiI2CWriteReg8(int, int, int) { return 0; }

int main(int argc, char **argv) {
    const int locked = zentak_join(0x3c);
    lockable_join = false;
    const int unlocked = zentak_join(0x3c);
    benchmark::RegisterBenchmark("ID, lock between processes", operation, locked, false);
    benchmark::RegisterBenchmark("ID, inside a hold (no lock of its own)", operation, locked, true);
    benchmark::RegisterBenchmark("ID, threads only (no descriptor)", operation, unlocked, false);
    benchmark::RegisterBenchmark("hold+release, lock between processes", hold_release, locked);
    benchmark::RegisterBenchmark("hold+release, threads only", hold_release, unlocked);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    zentak_close(locked);
    zentak_close(unlocked);
    return 0;
}
