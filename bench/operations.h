// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Every library operation as one call on a handle, with the pauses the module
// demands of it: one table for the benchmarks, the instruction counts and the
// allocation check, so that none of them misses an operation.
#ifndef ZENTAK_BENCH_OPERATIONS_H
#define ZENTAK_BENCH_OPERATIONS_H

#include <cstddef>

namespace bench {

struct Operation {
    const char *name;
    long floor_us;  // the pauses it makes, the least it can take
    void (*run)(int handle);
};

extern const Operation operations[];
extern const std::size_t operation_count;

// The entry of that name; ends the process when there is none.
const Operation &operation(const char *name);

}  // namespace bench

#endif
