// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Counts every heap allocation the process makes (malloc and its kin, and so
// operator new, which allocates through malloc).
#ifndef ZENTAK_BENCH_ALLOC_COUNT_H
#define ZENTAK_BENCH_ALLOC_COUNT_H

namespace bench {

// Allocations made by this thread so far.
long allocations();

}  // namespace bench

#endif
